// Track rows and the visible-event display list: one item per visible row and one per visible stretch
// of an event, with its rectangle, clipped time range and state, rebuilt at every paint.
#include "timeline/displaylist.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "editing/snap.h"
#include "editing/tools.h"
#include "include/event.h"
#include "include/media.h"
#include "include/prefs.h"
#include "include/segment.h"
#include "include/take.h"
#include "include/track.h"
#include "model/keyframe_lanes.h"
#include "model/project.h"
#include "model/segments.h"
#include "model/track.h"
#include "nkkernel.h"
#include "nklist.h"
#include "timeline/trackview.h"
#include "tracks/keyframes/keyframe_strip.h"

namespace {

// Row height in pixels of a track with TRKF_MINIMISED. The layout uses it in place of nHeight,
// which stays stored for when the flag goes off.
const int kMinimisedRow = 24;

// The height of the timeline's small font, which sizes the band between video layers and the
// transition strips.
int UIFontHeight()
{
    // Measured once and kept for the life of the process. The fallback of 13 keeps the value above
    // zero, so the measuring block does not run again.
    static int height = 0;
    if (height <= 0) {
        const SIZE size = NkGetUIFontSize(110);
        height = size.cy > 0 ? size.cy : 13;
    }
    return height;
}

// Holds x within -16384 to 16383 before the cast to int. A 64-bit x from a time far out of view
// would otherwise lose its high bits and could land back inside the window.
int ClampX(int64_t x)
{
    return x < -0x4000 ? -0x4000 : x > 0x3fff ? 0x3fff : (int)x;
}

// A view's own list goes before the project's. The result is null when the view has neither, so
// callers test it before they read nCount.
tNKLIST* Tracks(const tTRACKVIEW* view)
{
    if (view->ownTracks)
        return view->ownTracks;
    return view->project ? Project_GetTracks(view->project) : nullptr;
}

// Does no range check: i must lie between 0 and nCount - 1.
tTRACK* TrackAt(tNKLIST* tracks, int i)
{
    return static_cast<tTRACK**>(tracks->pItems)[i];
}

// Installed as pfnRelease by Event_GetViewDisplay. The thumbnails go first because the call takes
// the record that is freed next. Clearing both pointers lets a later Event_GetViewDisplay make a
// fresh record instead of using freed memory.
void ReleaseViewDisplay(tEVENT*, tEVENTDISPLAY* display)
{
    ThumbCache_Release(static_cast<tTVEVENTDISPLAY*>(display->pViewData));
    free(display->pViewData);
    display->pViewData = nullptr;
    display->pfnRelease = nullptr;
}

bool EventSelected(const tEVENT* e)
{
    return e && (e->dwFlags & EVF_SELECTED);
}

// An event without an active take, or whose take has no media, does not count as offline.
bool EventOffline(const tEVENT* e)
{
    const tTAKE* take = e ? e->pActiveTake : nullptr;
    // Files the program let go of while another program is in front are not missing.
    return take && take->pMedia && (take->pMedia->dwFlags & (MEDIAF_OFFLINE | MEDIAF_RELEASED)) == MEDIAF_OFFLINE;
}

// Adds an item when there is room; the list is sized for the worst case, so a full list is a fault
// of the count and the item is dropped rather than written past the end.
tTVDISPLAYITEM* AddItem(tTVDISPLAYLIST* list)
{
    if (list->count >= list->capacity)
        return nullptr;
    tTVDISPLAYITEM* item = &list->items[list->count++];
    // The list's memory is reused from paint to paint, so old values must go. The builders rely on
    // zero for what they leave alone, such as clippedLeft, the selection extent, or the object of
    // a cut mark.
    memset(item, 0, sizeof(*item));
    return item;
}

// Number of the current build, compared with the one stored in an event's record. It skips 0 on
// wrapping, because a new record is zeroed and would look as if it had been reset already.
uint32_t s_BuildSerial;

// Resets an event's edges once per build, however many segments it spans.
void ResetEdgesOnce(tTRACKVIEW* view, tEVENT* event)
{
    tTVEVENTDISPLAY* d = Event_GetViewDisplay(event);
    if (!d || d->build == s_BuildSerial)
        return;
    d->build = s_BuildSerial;
    EventDisplay_ResetEdges(view, event);
}

// Resets the edges of the events of the segments from first that start in the build range.
void ResetSegmentEdges(tTRACKVIEW* view, tTRACK* track, int first, int count, int64_t buildEnd, bool third)
{
    // Stops one short of the count: a segment ends where the next one starts, so the last entry
    // serves as an end mark.
    for (int k = first; k < count - 1; ++k) {
        const tSEGMENT* s = Track_GetSegment(track, k);
        if (s->nStart > buildEnd)
            break;
        if (s->pA)
            ResetEdgesOnce(view, s->pA);
        if (s->pB)
            ResetEdgesOnce(view, s->pB);
        // The third event is reset just for video tracks, which can show pUnder on its own layer.
        // Audio passes false.
        if (third && s->pUnder)
            ResetEdgesOnce(view, s->pUnder);
    }
}

// What the builders share during one paint. The build range is the track area with 6 pixels more
// on both sides and shapes the items; the clip range is the part being repainted and decides which
// items are needed. Clipping the shapes to the repainted part would move item edges from one paint
// to the next.
struct tBUILD {
    tTRACKVIEW*     view;
    tTVDISPLAYLIST* list;
    int64_t         buildStart, buildEnd, clipStart, clipEnd;
    const tEVENT*   trimEvent;
    // -1 for the start of trimEvent, 1 for its end, 0 when the view has no mainExt.
    int             trimEdge;
    int             colorCount;
};

// Reads the item's visibleStart and visibleLength, so SetItemRange must have run on the item
// before.
uint32_t EventFlags(const tBUILD& b, const tTVDISPLAYITEM* item, const tEVENT* a, const tEVENT* second,
                    const tTRACK* track)
{
    // Both ends are taken to lie inside the event until the comparisons below show otherwise. An
    // event from 0 to 100 whose item covers 0 to 60 ends up with TVDI_ATSTART and TVDI_ENDSINSIDE.
    uint32_t flags = TVDI_STARTSINSIDE | TVDI_ENDSINSIDE;
    if (EventOffline(a))
        flags |= TVDI_OFFLINE;
    if ((a->dwFlags & EVF_MUTE) || (track->dwFlags & TRKF_EFFECTIVEMUTE))
        flags |= TVDI_MUTED;
    if (a->dwFlags & EVF_LOCK)
        flags |= TVDI_LOCKED;
    if (a->dwFlags & EVF_SELECTED)
        flags |= TVDI_SELECTED;
    // The group mark is for the unselected members; on a selected event TVDI_SELECTED stands
    // alone.
    if (!(a->dwFlags & EVF_SELECTED) && a->nGroupCount > 0 && (a->dwFlags & EVF_GROUPMATE))
        flags |= TVDI_GROUPMATE;
    const int64_t itemEnd = item->visibleStart + item->visibleLength;
    if (item->visibleStart == a->nStart)
        flags = (flags & ~TVDI_STARTSINSIDE) | TVDI_ATSTART;
    if (itemEnd == a->nStart + a->nLength)
        flags = (flags & ~TVDI_ENDSINSIDE) | TVDI_ATEND;
    // The trim mark goes to the item that really holds the trimmed edge. An item cut by a segment
    // border or by the build range lacks TVDI_ATSTART or TVDI_ATEND and stays unmarked.
    if (b.trimEvent == a) {
        if ((flags & TVDI_ATSTART) && b.trimEdge == -1)
            flags |= TVDI_TRIMSTART;
        if ((flags & TVDI_ATEND) && b.trimEdge == 1)
            flags |= TVDI_TRIMEND;
    }
    // In an overlap the second event may be the one being trimmed, and its end can fall on this
    // item's end although the first event goes on.
    if (second && b.trimEvent == second && itemEnd == second->nStart + second->nLength && b.trimEdge == 1)
        flags |= TVDI_TRIMEND;
    const double rate = b.view->timeFormat.dFrameRate;
    if (rate > 0) {
        // Times are in units of 100 nanoseconds, and frame times are rounded to whole units, so a
        // difference of up to 5 counts as on the grid. At 30 frames a second frame 1 lies at
        // 333333: a start at 333330 passes, one at 333320 is marked.
        if (g_Prefs.showUnquantizedEventStart && (flags & TVDI_ATSTART)
            && llabs(a->nStart - Time_RoundToRate(a->nStart, rate)) > 5)
            flags |= TVDI_OFFGRIDSTART;
        const int64_t end = a->nStart + a->nLength;
        if (g_Prefs.showUnquantizedEventEnd && (flags & TVDI_ATEND) && llabs(end - Time_RoundToRate(end, rate)) > 5)
            flags |= TVDI_OFFGRIDEND;
    }
    return flags;
}

// An event's own colour wraps round the palette: index 10 with 8 colours gives 2. A negative index
// means the track's colour. The modulo needs colorCount above zero, which the build ensures by
// falling back to 1.
int ColorIndexOf(const tBUILD& b, const tEVENT* e, int trackColor)
{
    if (e && e->nColorIndex >= 0)
        return e->nColorIndex % b.colorCount;
    return trackColor;
}

// Fills an item's time range and x extent from a segment clipped to the build range.
void SetItemRange(const tBUILD& b, tTVDISPLAYITEM* item, int64_t segStart, int64_t segEnd, const tEVENT* a,
                  const tEVENT* second)
{
    int64_t start = segStart, end = segEnd;
    // The time cut off at the left is kept in clippedLeft; a cut at the right is not recorded. A
    // segment from 0 to 100 in a build range of 30 to 80 gets clippedLeft 30, visibleStart 30 and
    // visibleLength 50.
    if (start < b.buildStart) {
        item->clippedLeft = b.buildStart - start;
        start = b.buildStart;
    }
    if (end > b.buildEnd)
        end = b.buildEnd;
    item->visibleStart = start;
    item->visibleLength = end - start;
    item->rect.left = TrackView_TimeToX(b.view, start);
    item->rect.right = TrackView_TimeToX(b.view, end);
    // An item is at least one pixel wide, however short its time. If a lone event ends here the
    // pixel is taken to the left, so that it does not cover the start of what follows: with both
    // edges at 50 the item becomes 49 to 50. Otherwise it becomes 50 to 51.
    if (item->rect.right <= item->rect.left) {
        if (!second && a && a->nStart + a->nLength == end)
            item->rect.left = item->rect.right - 1;
        else
            item->rect.right = item->rect.left + 1;
    }
}

// An event can span several segments, but its record is worked out once per build, by the first
// item that reaches it, which also gets TVDI_FIRST. This relies on ResetEdgesOnce having cleared
// TVED_COMPUTED earlier in the build. Callers assign item->flags before this call, or the mark
// would be overwritten.
void ComputeIfFirst(const tBUILD& b, tTVDISPLAYITEM* item, tEVENT* e)
{
    tTVEVENTDISPLAY* d = Event_GetViewDisplay(e);
    if (!d)
        return;
    item->display = d;
    if (!(d->flags & TVED_COMPUTED)) {
        EventDisplay_Compute(e, b.view, b.buildStart, b.buildEnd, &item->rect);
        item->flags |= TVDI_FIRST;
    }
}

void BuildAudioTrack(tBUILD& b, tTRACK* track, int top, int bottom, int trackColor)
{
    const int n = Track_GetSegmentCount(track);
    // One segment alone has no successor to give its end, so there is nothing to show.
    if (n < 2)
        return;
    // Only the segments the clip reaches make items: a strip uncovered by a scroll walks a few.
    int first = Track_FindSegmentAt(track, b.clipStart > b.buildStart ? b.clipStart : b.buildStart);
    if (first < 0)
        first = 0;
    // Must come before the loop: records still marked as computed by the previous paint would keep
    // their old rectangles.
    ResetSegmentEdges(b.view, track, first, n, b.clipEnd, false);
    for (int k = first; k < n - 1; ++k) {
        const tSEGMENT* s = Track_GetSegment(track, k);
        const int64_t end = Track_GetSegment(track, k + 1)->nStart;
        // A segment without events is a gap in the track and makes no item.
        if (!s->pA && !s->pB)
            continue;
        if (s->nStart > b.clipEnd)
            break;
        if (end < b.clipStart)
            continue;
        tTVDISPLAYITEM* item = AddItem(b.list);
        if (!item)
            return;
        // A segment that holds just pB is treated as that event alone; second is set just when
        // both are present.
        tEVENT* a = s->pA ? s->pA : s->pB;
        tEVENT* second = s->pA ? s->pB : nullptr;
        item->object = a;
        item->segment = s;
        item->source = s->pA ? s->pSlotA->pStream : s->pSlotB->pStream;
        item->draw = TrackView_DrawAudioItem;
        item->rect.top = top;
        item->rect.bottom = bottom;
        SetItemRange(b, item, s->nStart, end, a, second);
        item->flags = EventFlags(b, item, a, second, track);
        if (second) {
            item->flags |= TVDI_FADE;
            // An overlap is one item for two events here, so the selection of the second needs a
            // flag of its own.
            if (EventSelected(second) && !Track_IsLayersExpanded(track))
                item->flags |= TVDI_BSELECTED;
        } else if (s->pSlotA->nCurve != 0) {
            item->flags |= TVDI_FADE;
        }
        item->colorIndex = ColorIndexOf(b, a, trackColor);
        ComputeIfFirst(b, item, a);
        // The second event of an overlap has no item of its own in this segment, so its record is
        // computed here, with the shared item's top and bottom.
        if (second)
            if (tTVEVENTDISPLAY* d = Event_GetViewDisplay(second); d && !(d->flags & TVED_COMPUTED))
                EventDisplay_Compute(second, b.view, b.buildStart, b.buildEnd, &item->rect);
    }
}

// Leaves 2 pixels free above and below the part. A part at offset 0 with height 40, in a row whose
// top is 100, gives 102 to 138.
void PartRect(const tTRACK* track, int rowTop, int rowHeight, int left, int right, int part, RECT* out)
{
    int offset, height;
    Track_GetRowPartExtent(track, rowHeight, part, &offset, &height);
    *out = {left, rowTop + offset + 2, right, rowTop + offset + height - 2};
}

// A band of the given height centred in r, across its full width. From 102 to 138 with size 16 it
// is 112 to 128; an odd size puts the extra pixel below the middle.
RECT Strip(const RECT& r, int size)
{
    const int mid = (r.top + r.bottom) / 2;
    return {r.left, mid - size / 2, r.right, mid - size / 2 + size};
}

// The rectangles of a video row's parts (layer A, layer B, the band) across the row.
void VideoRowParts(const tTRACK* track, const tTRACKROW& row, RECT parts[3])
{
    for (int p = 0; p < 3; ++p)
        PartRect(track, row.top, row.bottom - row.top, row.left, row.right, p, &parts[p]);
}

// An event item of a segment without a transition places the event's buttons at its right end,
// stacked upward as far as its height allows; the last such item of the event wins. The effects
// button comes first, the pan/crop button above it; an event of generated media keeps room for its
// generator's button on top, before the others.
void PlaceEventButtons(tTVEVENTDISPLAY* d, int segmentStartX, const RECT& item, const tEVENT* e)
{
    // Returning before the flags are touched matters: an item too small for buttons leaves those
    // that a larger item of the same event has placed.
    if (!d || !g_Prefs.showEventButtons || item.right - segmentStartX <= 28 || item.bottom - item.top <= 24)
        return;
    // The number of buttons the height allows. An item 50 pixels high gives (50 - 8) / 17 = 2:
    // effects and pan/crop for ordinary media, effects and the generator's button for generated
    // media, where the pan/crop button would need 3.
    const int fit = (item.bottom - item.top - 8) / 17;
    const tMEDIA* media = e && e->pActiveTake ? e->pActiveTake->pMedia : nullptr;
    const int generated = media && (media->dwFlags & MEDIAF_GENERATED) ? 1 : 0;
    // Cleared before placing, as an earlier item of this event may have had room for more buttons
    // than this one.
    d->flags &= ~(TVED_FXBUTTON | TVED_PANBUTTON | TVED_GENBUTTON);
    int y = item.bottom - 17;
    if (fit >= generated + 1) {
        d->buttons[0] = {item.right - 11, y};
        d->flags |= TVED_FXBUTTON;
        y -= 22;
    }
    if (fit >= generated + 2) {
        d->buttons[1] = {item.right - 11, y};
        d->flags |= TVED_PANBUTTON;
        y -= 22;
    }
    // Needs no test of fit: an item that got past the first check is at least 25 pixels high, so
    // there is room for one button.
    if (generated) {
        d->buttons[2] = {item.right - 11, y};
        d->flags |= TVED_GENBUTTON;
    }
}

uint32_t TransitionFlags(bool layers)
{
    return TVDI_TRANSITION | TVDI_ATSTART | TVDI_ATEND | (layers ? (uint32_t)TVDI_LAYERS : 0u);
}

// A video row's rectangles: its three parts (the band reduced to a strip across the middle while
// the layers share the row) and the transition strips of each layer.
struct tVIDEOROW {
    RECT parts[3];
    RECT stripA, stripB;
};

tVIDEOROW VideoRowRects(const tTRACK* track, const tTRACKROW& row)
{
    tVIDEOROW v;
    VideoRowParts(track, row, v.parts);
    // The strip is the font height plus 3, but at most half the layer. A font of 13 gives 16,
    // while a layer rectangle 20 pixels high holds it to 10.
    int size = UIFontHeight() + 3;
    if (size > (v.parts[0].bottom - v.parts[0].top) / 2)
        size = (v.parts[0].bottom - v.parts[0].top) / 2;
    v.stripA = Strip(v.parts[0], size);
    v.stripB = Strip(v.parts[1], size);
    // While the layers share the row, part 2 has the same extent as the layers themselves and
    // would cover the events, so it is cut down to a strip.
    if (!Track_IsLayersExpanded(track))
        v.parts[2] = Strip(v.parts[2], size);
    return v;
}

// The transition record of a transition segment: its first event's start or end transition.
const tNKLIST* SegmentTransition(const tSEGMENT* s)
{
    const tEVENT* a = s->pA;
    // Null also stands for an event without video properties; TransitionItemRect treats it like a
    // transition without effects.
    if (!a || !a->props.pVideo)
        return nullptr;
    return (s->dwLayer & SEGLAYER_FADEOUT) ? a->props.pVideo->pFadeOutTransition : a->props.pVideo->pFadeInTransition;
}

// Whether a segment shows a transition item, and where: in the band between two events on
// separate layers, else in the strip of its layer when the transition has effects.
bool TransitionItemRect(const tTRACK* track, const tVIDEOROW& v, const tSEGMENT* s, RECT* out)
{
    // A zero curve in slot A means that the segment has no transition.
    if (!s->pA || s->pSlotA->nCurve == 0)
        return false;
    const tNKLIST* record = SegmentTransition(s);
    // Two overlapping events on separate layers get an item in the band even without transition
    // effects. In the other cases the record must hold at least one entry.
    if (!((Track_IsLayersExpanded(track) && s->pB) || (record && record->nCount > 0)))
        return false;
    *out = s->pB ? v.parts[2] : (s->dwLayer & SEGLAYER_B) ? v.stripB : v.stripA;
    return true;
}

// A transition's properties button sits at the item's right end when the item is wide enough.
bool PlaceTransitionButton(tTRACKVIEW* view, const tSEGMENT* s, const RECT& item, int64_t visibleEnd,
                           POINT* centre)
{
    // The width is measured from the segment's true start, not from the clipped item, so the
    // button does not vanish while its segment scrolls out at the left. With the end at x 300, a
    // start at 272 gives 28 pixels and no button; a start at 271 puts the centre at 289.
    const int endX = TrackView_TimeToX(view, visibleEnd);
    if (!g_Prefs.showEventButtons || endX - TrackView_TimeToX(view, s->nStart) <= 28)
        return false;
    *centre = {endX - 11, (int)item.bottom - 7};
    return true;
}

// The events of the segments past the walk lose the buttons an earlier paint placed: they are
// not on screen. The walk ends where x stops moving (the coordinate limit).
void ClearButtonsPast(tTRACKVIEW* view, tTRACK* track, int k, int n)
{
    if (k >= n - 1)
        return;
    // The end x of one segment is carried over as the start x of the next, so one conversion per
    // step is enough.
    int startX = TrackView_TimeToX(view, Track_GetSegment(track, k)->nStart);
    for (; k < n - 1 && startX < 0x3FFF; ++k) {
        const tSEGMENT* s = Track_GetSegment(track, k);
        const int endX = TrackView_TimeToX(view, Track_GetSegment(track, k + 1)->nStart);
        tTVEVENTDISPLAY* d = s->pA ? Event_GetViewDisplay(s->pA) : nullptr;
        // The same limit of 28 pixels as for placing; narrower segments are passed over and their
        // events' records are left alone.
        if (d && endX - startX > 28) {
            if (s->pSlotA->nCurve != 0) {
                // Index 1 is the button of the end transition, 0 that of the start, as in the
                // place where BuildVideoTrack sets them.
                const int side = (s->dwLayer & SEGLAYER_FADEOUT) ? 1 : 0;
                d->flags &= ~(uint32_t)(side ? TVED_OUTBUTTON : TVED_INBUTTON);
                d->transitionButtons[side] = {0, 0};
            } else {
                d->flags &= ~(uint32_t)(TVED_FXBUTTON | TVED_PANBUTTON | TVED_GENBUTTON);
                for (POINT& p : d->buttons)
                    p = {0, 0};
            }
        }
        startX = endX;
    }
}

// Makes up to four items per segment, in the order of the passes below, so an overlapping event on
// its own layer comes before event A, and the transition after both. Button positions are stored
// in the event records on the way, also for segments outside the clip.
void BuildVideoTrack(tBUILD& b, tTRACK* track, const tTRACKROW& row, int trackColor)
{
    const int n = Track_GetSegmentCount(track);
    if (n < 2)
        return;
    const bool layers = Track_IsLayersExpanded(track);
    const tVIDEOROW v = VideoRowRects(track, row);
    const RECT* parts = v.parts;

    // From the segment before the clip's first, so that a cut mark at the clip's edge is known.
    int first = Track_FindSegmentAt(track, b.clipStart > b.buildStart ? b.clipStart : b.buildStart) - 1;
    if (first < 0)
        first = 0;
    // Includes pUnder, which pass 0 can show when there is no second event.
    ResetSegmentEdges(b.view, track, first, n, b.clipEnd, true);
    // The event that a cut mark would follow. An overlap sets it back to null because the
    // transition already separates the two events there.
    const tEVENT* remembered = nullptr;
    // Declared outside the loop because ClearButtonsPast goes on from the segment where the walk
    // stopped.
    int k = first;
    for (; k < n - 1; ++k) {
        const tSEGMENT* s = Track_GetSegment(track, k);
        const int64_t end = Track_GetSegment(track, k + 1)->nStart;
        tEVENT* a = s->pA;
        if (!a || (a->dwFlags & EVF_HIDE) || a->nLength <= 0 || end < b.buildStart)
            continue;
        // Goes on to the end of the build range, not of the clip: segments outside the repainted
        // part still have to place their buttons.
        if (s->nStart > b.buildEnd)
            break;
        // Touching the clip's edge counts as visible, so rounding between pixels and times does
        // not lose an item at the border.
        const bool visible = s->nStart <= b.clipEnd && end >= b.clipStart;
        // For each of the two slots one bit of dwLayer chooses the row part: clear gives part 0,
        // set gives part 1.
        const int partA = (s->dwLayer & 0x4) ? 1 : 0, partB = (s->dwLayer & 0x8) ? 1 : 0;
        const bool transition = s->pSlotA->nCurve != 0;
        // Remembered so that the items of an invisible segment can be dropped together at the end
        // of the step.
        const int before = b.list->count;
        // Pass 0: the second (or third) event on its own layer.
        if (layers && partA != partB) {
            // The second event goes before the third; pUnder is shown just when pB is absent, and
            // is then marked TVDI_THIRD.
            tEVENT* other = s->pB ? s->pB : s->pUnder;
            if (other) {
                if (tTVDISPLAYITEM* item = AddItem(b.list)) {
                    item->object = other;
                    item->segment = s;
                    item->source = s->pSlotB->pStream;
                    item->layerPart = partB;
                    item->rect.top = parts[partB].top;
                    item->rect.bottom = parts[partB].bottom;
                    // The item stops at the event's own end if that comes before the end of the
                    // segment.
                    const int64_t otherEnd = other->nStart + other->nLength;
                    SetItemRange(b, item, s->nStart, end < otherEnd ? end : otherEnd, other, nullptr);
                    item->flags = EventFlags(b, item, other, nullptr, track) | TVDI_LAYERS
                                  | (s->pB ? 0u : (uint32_t)TVDI_THIRD);
                    item->colorIndex = ColorIndexOf(b, other, trackColor);
                    item->draw = TrackView_DrawVideoItem;
                    ComputeIfFirst(b, item, other);
                    // Measured from the segment's unclipped start, as for transitions, so
                    // scrolling does not take the buttons away. In a transition segment the
                    // transition's own button has the place.
                    if (!transition)
                        PlaceEventButtons(item->display, TrackView_TimeToX(b.view, s->nStart), item->rect, other);
                }
            }
        }
        // Pass 1: event A.
        if (tTVDISPLAYITEM* item = AddItem(b.list)) {
            item->object = a;
            item->segment = s;
            item->source = s->pSlotA->pStream;
            item->layerPart = partA;
            item->rect.top = parts[partA].top;
            item->rect.bottom = parts[partA].bottom;
            SetItemRange(b, item, s->nStart, end, a, s->pB);
            item->flags = EventFlags(b, item, a, s->pB, track) | (layers ? (uint32_t)TVDI_LAYERS : 0u);
            if (s->pB) {
                item->flags |= TVDI_FADE;
                // With separate layers the second event has its own item from pass 0, which
                // carries its selection.
                if (EventSelected(s->pB) && !layers)
                    item->flags |= TVDI_BSELECTED;
            } else if (transition) {
                item->flags |= TVDI_FADE;
            }
            item->colorIndex = ColorIndexOf(b, a, trackColor);
            item->draw = TrackView_DrawVideoItem;
            ComputeIfFirst(b, item, a);
            if (!transition)
                PlaceEventButtons(item->display, TrackView_TimeToX(b.view, s->nStart), item->rect, a);
        }
        // Pass 2: the transition between the layers.
        RECT r;
        if (transition && TransitionItemRect(track, v, s, &r)) {
            if (tTVDISPLAYITEM* item = AddItem(b.list)) {
                // The object of a transition item is the record, not an event. It can be null for
                // two events that overlap in the band without a record.
                item->object = const_cast<tNKLIST*>(SegmentTransition(s));
                item->segment = s;
                item->layerPart = 2;
                item->rect.top = r.top;
                item->rect.bottom = r.bottom;
                SetItemRange(b, item, s->nStart, end, a, s->pB);
                item->flags = TransitionFlags(layers);
                item->colorIndex = ColorIndexOf(b, a, trackColor);
                item->draw = TrackView_DrawTransitionRoutine;
                POINT centre;
                tTVEVENTDISPLAY* d = Event_GetViewDisplay(a);
                if (d && PlaceTransitionButton(b.view, s, item->rect, item->visibleStart + item->visibleLength, &centre)) {
                    // The position is kept with event A, whose start or end transition this is.
                    const int side = (s->dwLayer & SEGLAYER_FADEOUT) ? 1 : 0;
                    d->transitionButtons[side] = centre;
                    d->flags |= side ? TVED_OUTBUTTON : TVED_INBUTTON;
                }
            }
            if (s->pB)
                remembered = nullptr;
        }
        // Pass 3: a cut mark where one event follows another without a transition.
        if (!s->pB && layers && a != remembered) {
            if (remembered) {
                if (tTVDISPLAYITEM* item = AddItem(b.list)) {
                    item->segment = s;
                    item->layerPart = 2;
                    // Zero width at the cut itself; object stays null and visibleLength 0, which
                    // sets a cut mark apart from a real transition item.
                    item->rect = {TrackView_TimeToX(b.view, s->nStart), parts[2].top,
                                  TrackView_TimeToX(b.view, s->nStart), parts[2].bottom};
                    item->visibleStart = s->nStart;
                    item->flags = TransitionFlags(layers);
                    item->colorIndex = ColorIndexOf(b, a, trackColor);
                    item->draw = TrackView_DrawTransitionRoutine;
                }
            }
            remembered = a;
        }
        if (!visible)
            b.list->count = before;   // filled for the records, not kept
    }
    // Without this, events to the right of the view would keep buttons at positions from an
    // earlier scroll or zoom.
    ClearButtonsPast(b.view, track, k, n);
}

} // namespace

// ---- Row parts ----

namespace {

// A minimised row shows its layers together even if they are set apart. The flags come as an
// argument, so a caller can ask about a state the track is not in yet.
bool LayersApart(uint32_t flags)
{
    return (flags & (TRKF_LAYERSEXPANDED | TRKF_MINIMISED)) == TRKF_LAYERSEXPANDED;
}

int LanesHeight(const tTRACK* track, uint32_t flags, int rowHeight)
{
    const int n = Track_GetKeyframeLaneSummary(const_cast<tTRACK*>(track), 1, nullptr);
    if (n <= 0 || rowHeight <= 0)
        return 0;
    const bool expanded = (flags & (TRKF_KEYFRAMELANES | TRKF_MINIMISED)) == TRKF_KEYFRAMELANES;
    // Shown in full, the lanes take one strip row per lane and one pixel more; otherwise one low
    // strip stands for them together.
    int lanes = expanded ? n * KeyframeStrip_GetRowHeight(1) + 1 : KeyframeStrip_GetRowHeight(0);
    // The events keep at least 43 pixels above the lanes.
    if (rowHeight - lanes < 43)
        lanes = rowHeight - 43 > 0 ? rowHeight - 43 : 0;
    // With 20 pixels of lanes, a row of 60 would leave 40 for the events, so the lanes shrink to
    // 17. A row of 43 or less shows no lanes.
    return lanes;
}

} // namespace

int Track_KeyframeLanesHeight(const tTRACK* track, int rowHeight)
{
    return LanesHeight(track, track->dwFlags, rowHeight);
}

// Splits a row into layer A (0), layer B (1), the band between them (2) and the keyframe lanes at
// the bottom (3); another part number gives the whole row. With a font of 13 and no lanes, a row
// of 100 has a band of 20 and two layers of 40, at offsets 0, 40 for the band, and 60.
void Track_GetRowPartExtentFor(const tTRACK* track, uint32_t flags, int rowHeight, int part, int* offset, int* height)
{
    const int H = rowHeight > 0 ? rowHeight : 0;
    const int lanes = LanesHeight(track, flags, H);
    const int E = H - lanes;
    const bool layers = LayersApart(flags);
    int band = 0, layer = E;
    if (layers) {
        band = UIFontHeight() + 7;
        // In low rows the band takes at most a quarter, so that the layers stay usable: a height
        // of 40 gives a band of 10 and layers of 15.
        if (band > E / 4)
            band = E / 4;
        // The division can leave one pixel unused below layer B.
        layer = (E - band) / 2;
    }
    int o = 0, h = H;
    switch (part) {
    case 0: o = 0; h = layer; break;
    case 1: o = layers ? layer + band : 0; h = layer; break;
    case 2: o = layers ? layer : 0; h = layers ? band : layer; break;
    case 3: o = H - lanes; h = lanes; break;
    default: break;
    }
    if (offset)
        *offset = o;
    if (height)
        *height = h;
}

void Track_GetRowPartExtent(const tTRACK* track, int rowHeight, int part, int* offset, int* height)
{
    Track_GetRowPartExtentFor(track, track->dwFlags, rowHeight, part, offset, height);
}

int Track_RowPartAt(const tTRACK* track, int y, int rowHeight, int split)
{
    const bool layers = Track_IsLayersExpanded(track);
    // While the layers share the row, these parts have the same extent, so the answer is part 0. A
    // y over the keyframe lanes or outside the row matches none and gives -2.
    for (int part = 0; part < 3; ++part) {
        int o, h;
        Track_GetRowPartExtent(track, rowHeight, part, &o, &h);
        if (y < o || y >= o + h)
            continue;
        if (part < 2)
            return part;
        if (!layers)
            return 0;
        // With split set, the band is shared out between its neighbours. For a band from 40 to 60,
        // y 49 belongs to layer A and y 50 to layer B.
        if (split)
            return y - o >= h / 2 ? 1 : 0;
        return 2;
    }
    return -2;
}

// Searches for the row height at which part 0 is as high as wanted. Rounding and the limits on
// band and lanes leave no simple inverse, so it goes a pixel at a time. With a font of 13, no
// lanes and the layers apart, a start of 100 gives a band of 40; for a wanted 50 it climbs to 120.
int Track_HeightForMainBand(const tTRACK* track, uint32_t flags, int start, int wanted)
{
    int height = start;
    for (int step = 0, last = 0; step < 4096; ++step) {
        int now = 0;
        Track_GetRowPartExtentFor(track, flags, height, 0, nullptr, &now);
        if (now == wanted)
            break;
        const int dir = now < wanted ? 1 : -1;
        // A change of direction means that the wanted value lies between two neighbouring heights,
        // and going on would swing between them until the steps run out. The other tests keep the
        // height between 0 and 16000.
        if (last == -dir || (dir < 0 && height <= 0) || height >= 16000)
            break;   // no height gives it exactly: keep the nearest from above
        last = dir;
        height += dir;
    }
    return height;
}

// ---- Row layout ----

namespace {

// A row whose parts changed around it (its layers shown apart, lanes added, another band font)
// keeps its main band: the stored height follows. A height set by anyone else is the new band.
void KeepMainBand(tTRACKVIEW* view, tTRACK* track)
{
    // A minimised row is not laid out by nHeight, so measuring it would replace the band to be
    // kept by a wrong one.
    if (track->dwFlags & TRKF_MINIMISED)
        return;
    if (track->nType == TRACKTYPE_AUDIO ? Track_IsKeyframeLanesExpanded(track) : track->nType != TRACKTYPE_VIDEO)
        return;
    const int height = track->nHeight > 0 ? track->nHeight : 0;
    // nWantedPartAt is the height at which the band was noted. If nHeight still equals it, nobody
    // has resized the row since, and a different band must come from a change of its parts.
    if (track->nWantedPart > 0 && track->nWantedPartAt == track->nHeight) {
        int now = 0;
        Track_GetRowPartExtent(track, height, 0, nullptr, &now);
        if (now != track->nWantedPart) {
            const int fitted = Track_HeightForMainBand(track, track->dwFlags, height, track->nWantedPart);
            if (fitted != height) {
                // Both move together, or the next layout would take the new height for a resize by
                // someone else. With a font of 13 and no lanes, a row of 80 whose layers are set
                // apart grows to 180, as (180 - 20) / 2 is again 80.
                track->nHeight = fitted;
                track->nWantedPartAt = fitted;
                TrackView_MarkChanged(view);
                if (view->mainExt)
                    view->mainExt->flags |= TVX_ROWSDIRTY;
                if (track->pProject)
                    Project_OrChanges(track->pProject, 0x1000000);
            }
        }
        return;
    }
    // The height is new or was changed elsewhere, so the present main band becomes the one to
    // keep.
    int now = 0;
    Track_GetRowPartExtent(track, height, 0, nullptr, &now);
    track->nWantedPart = now;
    track->nWantedPartAt = track->nHeight;
}

// A track the main timeline lays out for the first time comes minimised while Minimize All is on.
void FollowMinimizeAll(tTRACKVIEW* view, tTRACK* track)
{
    // pViewData serves as the mark that a track has been seen. It is set even when Minimize All is
    // off, so a track the user opens again later is not minimised by the next layout.
    if (!view->mainExt || track->rowDisplay.pViewData)
        return;
    track->rowDisplay.pViewData = view;
    if ((view->mainExt->listFlags & TLX_ALLMINIMISED) && !(track->dwFlags & TRKF_MINIMISED))
        track->dwFlags |= TRKF_MINIMISED;
}

} // namespace

int TrackView_UpdateTrackLayout(tTRACKVIEW* view)
{
    tNKLIST* tracks = Tracks(view);
    if (!tracks)
        return 0;
    const int count = tracks->nCount;
    // The array grows but does not shrink, so trackRowCount can be larger than the number of
    // tracks.
    if (count > view->trackRowCount) {
        // Held in a separate pointer, so that the old array stays valid and owned by the view when
        // memory runs out.
        void* grown = realloc(view->trackRows, sizeof(tTRACKROW) * (size_t)count);
        if (!grown)
            return 0;
        view->trackRows = static_cast<tTRACKROW*>(grown);
        view->trackRowCount = count;
    }
    const tTVPANE* area = view->panes[TVP_TRACKAREA];
    int y = area->rect.top;
    int videoTracks = 0;
    if (view->mainExt)
        view->mainExt->tallestAudioRow = 0;
    for (int i = 0; i < count; ++i) {
        tTRACK* track = TrackAt(tracks, i);
        tTRACKROW& row = view->trackRows[i];
        FollowMinimizeAll(view, track);
        row.left = area->rect.left;
        row.right = area->rect.right;
        row.top = y;
        // Counted before rows are skipped, so hidden video tracks and those scrolled off the top
        // count towards TVX_MULTIVIDEO.
        if (track->nType == TRACKTYPE_VIDEO)
            ++videoTracks;
        if (i < view->firstRow || (track->dwFlags & TRKF_HIDDEN)) {
            // Such a row has no height, and y does not move: the first row shown starts at the top
            // of the area.
            row.bottom = row.fullBottom = y;
            continue;
        }
        int bottom;
        if (view->state & TVS_FIXEDROWS) {
            bottom = area->rect.bottom + 1;
        } else {
            KeepMainBand(view, track);
            int height = (track->dwFlags & TRKF_MINIMISED) ? kMinimisedRow : track->nHeight;
            if (height < 0)
                height = 0;
            // Added in 64 bits and held to 16383, the largest x or y used here. A row at 16000
            // with a height of 1000 ends at 16383, and the rows after it are empty.
            int64_t b = (int64_t)y + height;
            bottom = b > 16383 ? 16383 : (int)b;
            // The topmost row ends at the latest one pixel below the area, however high the track
            // is.
            if (row.top == area->rect.top && bottom > area->rect.bottom + 1)
                bottom = area->rect.bottom + 1;
        }
        row.bottom = bottom;
        row.fullBottom = bottom;
        y = bottom;
        // Counts just the audio rows laid out here whose output bus is 0.
        if (view->mainExt && track->nType == TRACKTYPE_AUDIO && track->block.audio.nOutputBus == 0
            && row.fullBottom - row.top > view->mainExt->tallestAudioRow)
            view->mainExt->tallestAudioRow = row.fullBottom - row.top;
    }
    if (view->mainExt) {
        if (videoTracks > 1)
            view->mainExt->flags |= TVX_MULTIVIDEO;
        else
            view->mainExt->flags &= ~TVX_MULTIVIDEO;
    }
    return count;
}

// The pointer leads into the view's row array and becomes invalid when a later layout enlarges it.
// The index is tested against the array's size, not against the present number of tracks.
const tTRACKROW* TrackView_GetTrackRow(const tTRACKVIEW* view, int trackIndex)
{
    if (trackIndex < 0 || trackIndex >= view->trackRowCount)
        return nullptr;
    return &view->trackRows[trackIndex];
}

// Gives the track's index, or -3 above the track area, -4 below it, and -2 when no row lies at y.
int TrackView_TrackAtY(tTRACKVIEW* view, int y)
{
    tNKLIST* tracks = Tracks(view);
    if (!tracks || tracks->nCount == 0)
        return -2;
    const tTVPANE* area = view->panes[TVP_TRACKAREA];
    if (y < area->rect.top)
        return -3;
    if (y > area->rect.bottom)
        return -4;
    if (view->state & TVS_FIXEDROWS)
        return view->firstRow;
    if (view->firstRow >= tracks->nCount)
        return -2;
    // Brings the rows up to date first, since tracks or heights may have changed since the last
    // paint.
    TrackView_UpdateTrackLayout(view);
    for (int i = view->firstRow; i < tracks->nCount && i < view->trackRowCount; ++i) {
        const tTRACK* track = TrackAt(tracks, i);
        const tTRACKROW& row = view->trackRows[i];
        // The top belongs to the row and the bottom does not, so a y on a shared border gives the
        // lower row. Rows without height cannot match.
        if (!(track->dwFlags & TRKF_HIDDEN) && row.top <= y && y < row.fullBottom)
            return i;
    }
    return -2;
}

void TrackView_FreeTrackRows(tTRACKVIEW* view)
{
    free(view->trackRows);
    // Pointer and count are reset together, so the next layout allocates anew.
    view->trackRows = nullptr;
    view->trackRowCount = 0;
}

// ---- Event display records ----

tTVEVENTDISPLAY* Event_GetViewDisplay(tEVENT* event)
{
    // The record is made on first use and zeroed, so no flag is set and its build number is 0. The
    // event's display data owns it through pfnRelease. Callers must expect null when memory runs
    // out.
    tEVENTDISPLAY* d = event->pDisplay ? event->pDisplay : &event->display;
    if (!d->pViewData) {
        d->pViewData = calloc(1, sizeof(tTVEVENTDISPLAY));
        if (!d->pViewData)
            return nullptr;
        d->pfnRelease = ReleaseViewDisplay;
    }
    return static_cast<tTVEVENTDISPLAY*>(d->pViewData);
}

// Fills the record with the part of the event inside the build range. Just the top and bottom of
// rect are used; the x extent comes from the event itself, which may reach beyond the calling
// item.
void EventDisplay_Compute(tEVENT* event, tTRACKVIEW* view, int64_t buildStart, int64_t buildEnd, const RECT* rect)
{
    tTVEVENTDISPLAY* d = Event_GetViewDisplay(event);
    if (!d)
        return;
    const int64_t start = event->nStart, end = event->nStart + event->nLength;
    const int64_t visibleStart = start > buildStart ? start : buildStart;
    const int64_t visibleEnd = end < buildEnd ? end : buildEnd;
    d->visibleStart = visibleStart;
    d->visibleLength = visibleEnd > visibleStart ? visibleEnd - visibleStart : 0;
    // The place in the take at the visible start. An event that starts at 100 with offset 20, seen
    // from 130 on, gives 20 + 30 = 50.
    d->takeOffset = (event->pActiveTake ? event->pActiveTake->nOffset : 0) + (visibleStart - start);
    d->rect.left = TrackView_TimeToX(view, visibleStart);
    d->rect.right = TrackView_TimeToX(view, visibleEnd);
    if (d->rect.right < d->rect.left + 1)
        d->rect.right = d->rect.left + 1;
    d->rect.top = rect->top;
    d->rect.bottom = rect->bottom;
    d->width = d->rect.right - d->rect.left;
    d->height = d->rect.bottom - d->rect.top;
    d->flags |= TVED_COMPUTED;
}

void EventDisplay_ResetEdges(tTRACKVIEW* view, tEVENT* event)
{
    tTVEVENTDISPLAY* d = Event_GetViewDisplay(event);
    if (!d)
        return;
    // The unclipped edges of the whole event. The end is rounded up, so that a partly covered last
    // pixel still belongs to it.
    d->startX = TrackView_TimeToX(view, event->nStart);
    d->endX = TrackView_TimeToXCeil(view, event->nStart + event->nLength);
    // The flags say what this build has computed or placed, so they start out clear; any left over
    // would keep stale rectangles and button positions in use.
    d->flags &= ~(TVED_COMPUTED | TVED_LABEL | TVED_FXBUTTON | TVED_PANBUTTON | TVED_GENBUTTON | TVED_INBUTTON | TVED_OUTBUTTON
                  | TVED_FADES);
}

int64_t Time_RoundToRate(int64_t t, double rate)
{
    // Written this way round so that a rate that is not a number is also caught and the time comes
    // back unchanged.
    if (!(rate > 0))
        return t;
    // Rounding the magnitude treats both signs alike. At 25 frames a second a frame is 400000
    // units: 610000 is 1.525 frames and gives 800000, and -610000 gives -800000.
    const double magnitude = t < 0 ? -(double)t : (double)t;
    const double frames = floor(magnitude * 1e-7 * rate + 0.5);
    const int64_t r = (int64_t)floor(frames / rate * 1e7 + 0.5);
    return t < 0 ? -r : r;
}

int DisplayList_TimeToX(const tTVDISPLAYLIST* list, int64_t t)
{
    if (list->span <= 0)
        return -1;
    // Half the span is added to round to the nearest pixel, and the product is formed in double
    // because it could overflow 64 bits. With span 1000, width 100 and left 50, a time 26 after
    // leftTime gives 3.1 and so x 53; 24 after gives 2.9 and x 52.
    const double v = ((double)(list->span / 2) + (double)(t - list->leftTime) * list->width) / (double)list->span;
    return ClampX((int64_t)trunc(v) + list->left);
}

int64_t DisplayList_XToTime(const tTVDISPLAYLIST* list, int x)
{
    const int w = list->width > 0 ? list->width : 1;
    // The inverse of DisplayList_TimeToX, to the precision of a pixel. With the same span and
    // width, x 53 gives 30.5 and so leftTime + 30.
    return list->leftTime + (int64_t)trunc(((double)(x - list->left) * (double)list->span + w / 2) / w);
}

// Places the buttons of one event without building a list. It must choose the same segments, parts
// and ends as BuildVideoTrack, or the buttons would jump at the next paint.
void TrackView_PlaceEventButtons(tTRACKVIEW* view, int trackIndex, tEVENT* event)
{
    tNKLIST* tracks = Tracks(view);
    tTVEVENTDISPLAY* d = event ? Event_GetViewDisplay(event) : nullptr;
    if (!tracks || !d || trackIndex < 0 || trackIndex >= tracks->nCount)
        return;
    // Cleared before the row is looked at, so an event on a hidden or very low row ends up without
    // buttons.
    d->flags &= ~(TVED_FXBUTTON | TVED_PANBUTTON | TVED_GENBUTTON);
    tTRACK* track = TrackAt(tracks, trackIndex);
    const tTRACKROW* row = TrackView_GetTrackRow(view, trackIndex);
    if (!row || track->nType != TRACKTYPE_VIDEO || (track->dwFlags & TRKF_HIDDEN) || row->bottom - row->top < 6)
        return;
    const bool layers = Track_IsLayersExpanded(track);
    RECT parts[3];
    VideoRowParts(track, *row, parts);
    const tTVPANE* area = view->panes[TVP_TRACKAREA];
    const int64_t buildStart = TrackView_XToTime(view, area->rect.left - 6);
    const int64_t buildEnd = TrackView_XToTime(view, area->rect.right + 6);
    const int64_t eventEnd = event->nStart + event->nLength;
    const int n = Track_GetSegmentCount(track);
    int k = Track_FindSegmentAt(track, event->nStart > buildStart ? event->nStart : buildStart) - 1;
    for (k = k < 0 ? 0 : k; k < n - 1; ++k) {
        const tSEGMENT* s = Track_GetSegment(track, k);
        if (s->nStart >= eventEnd || s->nStart > buildEnd)
            break;
        int64_t end = Track_GetSegment(track, k + 1)->nStart;
        const tEVENT* a = s->pA;
        if (!a || (a->dwFlags & EVF_HIDE) || a->nLength <= 0 || end < buildStart || s->pSlotA->nCurve != 0)
            continue;
        const int partA = (s->dwLayer & 0x4) ? 1 : 0, partB = (s->dwLayer & 0x8) ? 1 : 0;
        int part;
        if (a == event) {
            part = partA;
        } else if (layers && partA != partB && (s->pB ? s->pB : s->pUnder) == event) {
            part = partB;
            // An event on the other layer can end before its segment does, and the button belongs
            // at its own end.
            end = end < eventEnd ? end : eventEnd;
        } else {
            continue;
        }
        const int64_t visibleEnd = end < buildEnd ? end : buildEnd;
        // The left edge is a filler: PlaceEventButtons takes the segment's start x as a separate
        // argument and does not read it.
        const RECT item = {0, parts[part].top, TrackView_TimeToX(view, visibleEnd), parts[part].bottom};
        PlaceEventButtons(d, TrackView_TimeToX(view, s->nStart), item, event);
    }
}

// Uses the rows of the last layout and does not renew them. The rectangle spans the whole row from
// left to right; the segment decides just its top and bottom.
bool TrackView_TransitionItemRect(tTRACKVIEW* view, int trackIndex, const tSEGMENT* s, RECT* rect)
{
    tNKLIST* tracks = Tracks(view);
    if (!tracks || !s || trackIndex < 0 || trackIndex >= tracks->nCount)
        return false;
    const tTRACK* track = TrackAt(tracks, trackIndex);
    const tTRACKROW* row = TrackView_GetTrackRow(view, trackIndex);
    if (!row || track->nType != TRACKTYPE_VIDEO || (track->dwFlags & TRKF_HIDDEN) || row->bottom - row->top < 6)
        return false;
    return TransitionItemRect(track, VideoRowRects(track, *row), s, rect);
}

bool TrackView_TransitionButtonAt(tTRACKVIEW* view, int trackIndex, const tSEGMENT* s, int64_t segmentEnd,
                                  POINT* centre, int* side)
{
    RECT item;
    if (!TrackView_TransitionItemRect(view, trackIndex, s, &item))
        return false;
    const tTVPANE* area = view->panes[TVP_TRACKAREA];
    // The same right limit as in a build, so the button is found where it was drawn even if the
    // segment runs on beyond the view.
    const int64_t buildEnd = TrackView_XToTime(view, area->rect.right + 6);
    if (!PlaceTransitionButton(view, s, item, segmentEnd < buildEnd ? segmentEnd : buildEnd, centre))
        return false;
    if (side)
        *side = (s->dwLayer & SEGLAYER_FADEOUT) ? 1 : 0;
    return true;
}

// ---- Building ----

tTVDISPLAYLIST* TrackView_BuildEventDisplayList(tTRACKVIEW* view, HDC dc, const RECT* clip, tTVDISPLAYLIST* previous)
{
    tNKLIST* tracks = Tracks(view);
    if (!tracks)
        return nullptr;
    // Must come first, as the loops below read the rows and BuildVideoTrack takes its rectangles
    // from them.
    TrackView_UpdateTrackLayout(view);

    // Worst case: every segment of a video track can give four items (the second or third event,
    // the first, a transition and a cut mark), one of an audio track one, and each row one more.
    int64_t need = 0;
    for (int i = view->firstRow; i < tracks->nCount; ++i) {
        const tTRACK* track = TrackAt(tracks, i);
        // With 10 segments and 8 events a video track counts max(40, 9) + 1 = 41. The segments are
        // multiplied in 64 bits so that the sum cannot wrap before it is checked.
        const int64_t segments = (int64_t)Track_GetSegmentCount(track) * (track->nType == TRACKTYPE_VIDEO ? 4 : 1);
        const int64_t events = (int64_t)Track_GetEventCount(track) + 1;
        need += (segments > events ? segments : events) + 1;
    }
    if (need > 0x7fffff)
        return nullptr;   // beyond what the address space holds for one list
    tTVDISPLAYLIST* list = previous;
    // A list that is large enough is used again. Otherwise previous is freed, but not until the
    // new block exists; when null is returned it still belongs to the caller.
    if (!list || list->capacity < need) {
        // The spare 16 items save a new allocation when the next paint needs a few more.
        const int capacity = (int)need + 16;
        list = static_cast<tTVDISPLAYLIST*>(
            calloc(1, sizeof(tTVDISPLAYLIST) + sizeof(tTVDISPLAYITEM) * (size_t)capacity));
        if (!list)
            return nullptr;
        list->capacity = capacity;
        free(previous);
    }
    const tTVPANE* area = view->panes[TVP_TRACKAREA];
    list->view = view;
    list->dc = dc;
    const int z = view->waveZoomLevel < 0 ? 0 : view->waveZoomLevel > 24 ? 24 : view->waveZoomLevel;
    // Two zoom levels halve the scale, and an odd level lies at three quarters in between: 0 gives
    // 32768, 1 gives 16384 + 8192 = 24576, 2 gives 16384 and 3 gives 12288.
    const int shifted = 0x8000 >> ((z + 1) / 2);
    list->amplitudeScale = shifted + ((z & 1) ? shifted / 2 : 0);
    list->unitsPerPixel = (double)view->visibleSpan / (view->timeWidth > 0 ? view->timeWidth : 1);
    list->barApply = (view->state & TVS_BARAPPLY) != 0;
    list->leftTime = view->leftTime;
    list->span = view->visibleSpan;
    list->width = view->timeWidth;
    list->left = area->rect.left;
    list->top = area->rect.top;
    list->displayPosition = TrackView_GetCursorOrPlayPosition(view);
    list->flags = (view->state & TVS_MOVING) ? (uint32_t)TVDL_MOVING : 0u;
    list->count = 0;
    TrackView_GetSelectionRange(view, &list->selStart, &list->selLength);
    list->bottom = area->rect.top;

    if (++s_BuildSerial == 0)
        s_BuildSerial = 1;
    tBUILD b = {};
    b.view = view;
    b.list = list;
    // The 6 pixels of margin put the cut ends of long events outside the visible area.
    b.buildStart = TrackView_XToTime(view, area->rect.left - 6);
    b.buildEnd = TrackView_XToTime(view, area->rect.right + 6);
    b.clipStart = TrackView_XToTime(view, clip->left);
    b.clipEnd = TrackView_XToTime(view, clip->right);
    b.colorCount = view->mainExt && view->mainExt->colorCount > 0 ? view->mainExt->colorCount : 1;
    // The call fills in trimEvent as well. Without mainExt it stays null and no item is marked as
    // trimmed.
    b.trimEdge = view->mainExt ? TrackView_GetTrimEdge(view, const_cast<tEVENT**>(&b.trimEvent)) : 0;

    for (int i = view->firstRow; i < tracks->nCount && i < view->trackRowCount; ++i) {
        tTRACK* track = TrackAt(tracks, i);
        const tTRACKROW& row = view->trackRows[i];
        if (track->dwFlags & TRKF_HIDDEN)
            continue;
        // Done before the clip is tested, so rows above the clip count too. Rows after the one
        // that ends the loop are not included.
        if (row.fullBottom > list->bottom)
            list->bottom = row.fullBottom;
        if (row.top >= clip->bottom)
            break;
        if ((row.bottom - 1 > row.fullBottom - 1 ? row.bottom - 1 : row.fullBottom - 1) < clip->top)
            continue;
        // The row's item stands before the items of its events in the list.
        tTVDISPLAYITEM* item = AddItem(list);
        if (!item)
            break;
        const int trackColor = track->nColorIndex >= 0 ? track->nColorIndex % b.colorCount : 0;
        item->object = track;
        item->rect = {row.left, row.top, row.right, row.bottom - 1};
        item->flags = TVDI_TRACK;
        if (Track_IsLayersExpanded(track))
            item->flags |= TVDI_LAYERS;
        if (Track_HasKeyframeLanes(track, 1))
            item->flags |= TVDI_LANE1KEYS;
        if (Track_IsKeyframeLanesExpanded(track))
            item->flags |= TVDI_LANES;
        if (track->dwFlags & TRKF_EFFECTIVEMUTE) {
            item->flags |= TVDI_MUTED;
            list->flags |= TVDL_MUTED;
        }
        if (track->dwFlags & TRKF_ARMED) {
            item->flags |= TVDI_ARMED;
            list->flags |= TVDL_ARMED;
        }
        item->colorIndex = trackColor;
        // Rows too low for an event body show the row only.
        if (row.bottom - row.top < 6)
            continue;
        if (track->nType == TRACKTYPE_VIDEO) {
            list->flags |= TVDL_VIDEO;
            BuildVideoTrack(b, track, row, trackColor);
        } else {
            list->flags |= TVDL_AUDIO;
            // The event body leaves 2 pixels at the top, 3 at the bottom, and the height of the
            // keyframe lanes.
            BuildAudioTrack(b, track, row.top + 2, row.bottom - 3 - Track_KeyframeLanesHeight(track, row.bottom - row.top),
                            trackColor);
        }
    }

    // The time selection.
    if (view->selPixelWidth > 0) {
        int s = view->selPixelLeft, e = view->selPixelLeft + view->selPixelWidth;
        if (s < area->rect.left)
            s = area->rect.left;
        if (e > area->rect.right)
            e = area->rect.right;
        const bool anySelected = view->selectedEvents && view->selectedEvents->nCount > 0;
        for (int i = 0; i < list->count; ++i) {
            tTVDISPLAYITEM& it = list->items[i];
            // An item that just touches the selection's edge is not part of it.
            if (it.rect.right <= s || it.rect.left >= e)
                continue;
            it.selStart = it.rect.left > s ? it.rect.left : s;
            it.selEnd = it.rect.right < e ? it.rect.right : e;
            it.flags |= TVDI_TIMESEL | TVDI_TIMESELB;
            // When events are selected, the time selection applies to those alone. The two flags
            // stand for the first and the second event of an item, so an overlap with just the
            // second selected keeps TVDI_TIMESELB. Rows and transitions keep both.
            if (anySelected && !(it.flags & (TVDI_TRACK | TVDI_TRANSITION))) {
                if (!(it.flags & TVDI_SELECTED))
                    it.flags &= ~TVDI_TIMESEL;
                if (!(it.flags & TVDI_BSELECTED))
                    it.flags &= ~TVDI_TIMESELB;
            }
            // Marks an item that the time selection covers in part, provided that a selection flag
            // is left on it.
            if ((it.selStart > it.rect.left || it.selEnd < it.rect.right) && (it.flags & (TVDI_TIMESEL | TVDI_TIMESELB)))
                it.flags |= TVDI_PARTSEL;
        }
    } else {
        for (int i = 0; i < list->count; ++i) {
            tTVDISPLAYITEM& it = list->items[i];
            // Without a time selection, a selected event is marked over its full width, so
            // selStart and selEnd can be used the same way in both cases.
            if ((it.flags & TVDI_SELECTED) && !(it.flags & TVDI_TRACK)) {
                it.selStart = it.rect.left;
                it.selEnd = it.rect.right;
                it.flags &= ~(TVDI_TIMESEL | TVDI_TIMESELB);
            }
        }
    }
    return list;
}

// The items lie in the same block as the list, so one free releases both. Clearing the pointer
// keeps the freed list from being used as previous.
void TrackView_FreeDisplayList(tTRACKVIEW* view)
{
    free(view->displayList);
    view->displayList = nullptr;
}
