/*
 * Draws and runs the four marker bars of a track view: regions, markers and the loop band on the
 * first, then one list each for command markers, keyframes and the audio CD layout. Layout gives a
 * bar height while it has something to show, and painting and MarkerBar_ItemAt use the same glyph
 * geometry, so a click lands on what is drawn. A press fills the shared s_Drag, moves change the
 * items in place, and release or cancel closes the undo step opened at the press. Inserts, renames
 * and deletes run inside a CMarkerEdit, whose destructor ends the step and reports the change.
 * s_Anchor and s_Focus outlive a mouse event, so they are looked up in the lists before use.
 */
#include "editing/marker_bar.h"

#include <windowsx.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "editing/command_props.h"
#include "editing/event_menu.h"
#include "editing/snap.h"
#include "framework/mem.h"
#include "include/prefs.h"
#include "include/project.h"
#include "model/app_state.h"
#include "model/markers.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "nklist.h"
#include "nkerror.h"
#include "nkui.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "render/cd.h"
#include "timeline/timeline.h"
#include "resources/command_ids.h"
#include "resources/editing_res.h"
#include "timeline/displaylist.h"
#include "timeline/inplace_edit.h"
#include "timeline/window_hooks.h"
#include "timeline/time_ruler.h"

namespace {

const int kLoopBand = 8;        // the loop region's band along the marker bar's bottom
const int kGlyphRow = 14;       // the row of glyphs and labels
// A bit of _nkmarker::wFlags, set and cleared beside the region bit (1) that IsRegion tests, so
// changes to it must mask and not assign.
const uint16_t kSelected = 0x4;
const uint32_t kMarkersChanged = PRJCHG_MARKERS;

bool IsCommandPane(int paneIndex)
{
    return paneIndex == TVP_MARKERBAR2;
}

bool IsCdPane(int paneIndex)
{
    return paneIndex == TVP_MARKERBAR3;
}

bool IsKeyframePane(int paneIndex)
{
    return paneIndex == TVP_KEYFRAMEBAR;
}

// Maps a pane back to its index by pointer, so that the four bars can share their handlers. A pane
// that matches none of the three listed ones counts as the marker bar.
int PaneIndexOf(tTRACKVIEW* view, const tTVPANE* pane)
{
    for (int i : {TVP_MARKERBAR2, TVP_KEYFRAMEBAR, TVP_MARKERBAR3})
        if (pane == view->panes[i])
            return i;
    return TVP_MARKERBAR;
}

tNKLIST* Markers(tTRACKVIEW* view)
{
    return TrackView_MarkerList(view);
}
tNKLIST* Regions(tTRACKVIEW* view)
{
    return TrackView_RegionList(view);
}
// A view with its own markers has no command list, and neither has one without a project. Callers
// get null then, which Count() treats as an empty list.
tNKLIST* Commands(tTRACKVIEW* view)
{
    if (view->ownMarkers)
        return nullptr;
    return view->project ? Project_GetCommandMarkers(view->project) : nullptr;
}

// The project's keyframe markers: named points, shown on their bar of the main timeline.
tNKLIST* Keyframes(tTRACKVIEW* view)
{
    // Keyframes need the main timeline's extension as well as a project, so in other views this
    // list is null and its bar stays hidden.
    if (view->ownMarkers || !view->mainExt)
        return nullptr;
    return view->project ? Project_GetKeyframeMarkers(view->project) : nullptr;
}

// The audio CD layout: tracks are regions, index marks points.
tNKLIST* CdItems(tTRACKVIEW* view)
{
    if (view->ownMarkers || !view->mainExt)
        return nullptr;
    return view->project ? Project_GetCdTracks(view->project) : nullptr;
}

// The markers of a view of one media belong to the media: no undo step records their changes.
bool OwnMarkers(const tTRACKVIEW* view)
{
    return view->ownMarkers != nullptr;
}

// Accepts null as an empty list, so loops bounded by Count() can run over the optional lists
// without a test of their own.
int Count(const tNKLIST* list)
{
    return list ? list->nCount : 0;
}

// Has no checks of its own: the list must not be null and i must lie in 0 to Count(list) - 1. The
// pointer is the list's own item, so writing through it changes the list.
_nkmarker* At(const tNKLIST* list, int i)
{
    return static_cast<_nkmarker**>(list->pItems)[i];
}

// Tells by list identity which image an undo step has to save. What matches none of the special
// lists is saved as markers.
int32_t SaveKindOf(tTRACKVIEW* view, const tNKLIST* list)
{
    // CdItems() is null in some views; without the test on list, a null list would match it and be
    // taken for the CD layout. The keyframe test below is guarded for the same reason.
    if (list && list == CdItems(view))
        return UNDOSAVE_CDTRACKS;
    if (list == Regions(view))
        return UNDOSAVE_REGIONS;
    if (list == Commands(view))
        return UNDOSAVE_COMMANDMARKERS;
    if (list && list == Keyframes(view))
        return UNDOSAVE_KEYFRAMEMARKERS;
    return UNDOSAVE_MARKERS;
}

bool IsRegion(const _nkmarker* m)
{
    return (m->wFlags & 1) != 0;
}

// One undo step around a change of one list: the whole list's image, the change, the end.
class CMarkerEdit {
public:
    // Opens the step and saves the list before the caller changes anything, so an edit object must
    // be made ahead of the first write. Pass a second list when the change can reach both lists of
    // the marker bar, otherwise its old state is not in the step. Views with their own markers
    // skip all of this.
    CMarkerEdit(tTRACKVIEW* view, tNKLIST* list, int32_t kind, tNKLIST* second = nullptr) : m_view(view)
    {
        if (OwnMarkers(view))
            return;
        (void)EditTx_Begin(view->project, kind, nullptr);
        EditTx_SaveMarkers(view->project, -1, SaveKindOf(view, list));
        if (second)
            EditTx_SaveMarkers(view->project, -1, SaveKindOf(view, second));
    }
    // Closes what the constructor opened, on every way out of the caller's scope. EditTx_End gets
    // 0 after Changed() and 1 otherwise, so an early return ends the step as one without a change.
    ~CMarkerEdit()
    {
        if (OwnMarkers(m_view)) {
            if (m_changed && m_view->ownMarkersChanged)
                m_view->ownMarkersChanged(m_view);
        } else {
            if (m_changed)
                EditTx_MarkDirty(m_view->project);
            (void)EditTx_End(m_view->project, m_changed ? 0 : 1);
        }
        // Change flags go out after the step is closed, and for project markers alone; a view with
        // its own markers has been told through ownMarkersChanged above.
        if (m_changed && !OwnMarkers(m_view)) {
            Project_OrChanges(m_view->project, kMarkersChanged);
            App_OrChanges(&g_PendingChanges, CHG_GENERAL);
        }
        // Adding the first item or deleting the last one makes a row appear or vanish, which needs
        // a new layout; other edits get by with the repaint below.
        if (MarkerBar_NeedsLayout(m_view))
            TrackView_Relayout(m_view);
        TrackView_InvalidateParts(m_view, TVPART_ALL);
    }
    // Must be called once the change has succeeded. Without it the destructor marks nothing dirty
    // and sends no change flags.
    void Changed() { m_changed = true; }

private:
    tTRACKVIEW* m_view;
    bool m_changed = false;
};

// Chooses the text PaintList puts beside a glyph: the name, the command's type and parameter, or
// the track or index number with the name.
enum { LABEL_NAME, LABEL_COMMAND, LABEL_CD };

// A CD item's label: its track (index 1, the track's start) or index number, then its name.
std::wstring CdLabel(const _nkmarker* m, int track, int index)
{
    wchar_t text[48];
    // Index 1 stands for the track itself, so the track number is printed; from 2 on it is an
    // index mark. PaintList passes 0 for a mark that comes before the first track, which ends as
    // "Invalid Index".
    if (index == 1) {
        if (track < 1)
            wcscpy(text, L"Invalid Track");
        else
            swprintf(text, 48, L"Track %d", track);
    } else if (index < 2) {
        wcscpy(text, L"Invalid Index");
    } else {
        swprintf(text, 48, L"Index %d", index);
    }
    std::wstring label = text;
    if (m->szName[0])
        label += std::wstring(L" - ") + m->szName;
    return label;
}

// Serves the two kinds that need no counting. A command's text is stored joined in pszSecond and
// is split again here, giving for example "URL: parameter".
std::wstring LabelOf(const _nkmarker* m, int kind)
{
    if (kind == LABEL_NAME)
        return m->szName;
    wchar_t type[COMMANDMARKER_PART_MAX + 1], parameter[COMMANDMARKER_PART_MAX + 1];
    CommandMarker_SplitText(type, COMMANDMARKER_PART_MAX + 1, parameter, COMMANDMARKER_PART_MAX + 1, m->pszSecond);
    return std::wstring(type) + L": " + parameter;
}

int RowTop(const tTVPANE* pane)
{
    return pane->rect.top;
}

// The one test for whether a bar has content, shared by layout, painting, hit testing and
// MarkerBar_NeedsLayout. They have to agree: if one used a rule of its own, a hidden row could
// take clicks or a needed layout could be missed.
bool ShowsItems(tTRACKVIEW* view, int paneIndex)
{
    if (!view->project || !g_Prefs.showMarkers)
        return false;
    if (IsCdPane(paneIndex))
        return Count(CdItems(view)) > 0;
    if (IsKeyframePane(paneIndex))
        return g_Prefs.showKeyframeRuler && Count(Keyframes(view)) > 0;
    return IsCommandPane(paneIndex) ? Count(Commands(view)) > 0
                                    : Count(Markers(view)) + Count(Regions(view)) > 0;
}

// ---- Layout ----

void MarkerBarLayout(tTRACKVIEW* view, tTVPANE* pane, RECT* remaining)
{
    // The glyph row shows only while there is something to show, so an empty project keeps the
    // track area where it was.
    const int height = kLoopBand + (ShowsItems(view, TVP_MARKERBAR) ? kGlyphRow : 0);
    // The pane takes its strip from the top of the remaining area and moves that top down, so the
    // next pane starts right below it. A height of 0 takes nothing.
    pane->rect.left = remaining->left;
    pane->rect.top = remaining->top;
    pane->width = remaining->right - remaining->left;
    // The bar gives way in a low window: with the glyph row it is 8 + 14 = 22 pixels high and
    // needs 45 free, without the row 8 high and needs 17.
    pane->height = remaining->bottom - remaining->top >= 2 * height + 1 ? height : 0;
    remaining->top += pane->height;
}

void CdBarLayout(tTRACKVIEW* view, tTVPANE* pane, RECT* remaining)
{
    // Needs 3 * 14 + 1 = 43 free pixels, so the bar does not take the last of a low window's track
    // area.
    const bool shown = ShowsItems(view, TVP_MARKERBAR3) && remaining->bottom - remaining->top >= 3 * kGlyphRow + 1;
    pane->rect.left = remaining->left;
    pane->rect.top = remaining->top;
    pane->width = remaining->right - remaining->left;
    pane->height = shown ? kGlyphRow : 0;
    remaining->top += pane->height;
    // CD time counts from the disc's tracks: without them the ruler shows time and frames.
    if (!shown && view->timeFormat.nKind == TIMEFMT_CDTIME)
        TrackView_TimeFormatCommand(view, pane, ID_RULER_FORMAT_FIRST + (UINT)TIMEFMT_TIMEFRAMES);
}

void CommandBarLayout(tTRACKVIEW* view, tTVPANE* pane, RECT* remaining)
{
    // The preference is set from the content alone, before the height test, so a window too low
    // for the bar still turns it on.
    const bool shown = ShowsItems(view, TVP_MARKERBAR2);
    if (shown)
        g_Prefs.showCommandRuler = 1;   // stays on once a command marker was seen
    pane->rect.left = remaining->left;
    pane->rect.top = remaining->top;
    pane->width = remaining->right - remaining->left;
    pane->height = shown && remaining->bottom - remaining->top >= 3 * kGlyphRow + 1 ? kGlyphRow : 0;
    remaining->top += pane->height;
}

// Shown while View > Show Keyframe Ruler is on and the project has keyframe markers.
void KeyframeBarLayout(tTRACKVIEW* view, tTVPANE* pane, RECT* remaining)
{
    // ShowsItems() covers both conditions here, the ruler preference and a list that is not empty;
    // the space left is tested separately for the height.
    const bool shown = ShowsItems(view, TVP_KEYFRAMEBAR);
    pane->rect.left = remaining->left;
    pane->rect.top = remaining->top;
    pane->width = remaining->right - remaining->left;
    pane->height = shown && remaining->bottom - remaining->top >= 3 * kGlyphRow + 1 ? kGlyphRow : 0;
    remaining->top += pane->height;
}

// ---- Painting ----

void Fill(HDC dc, const RECT& r, COLORREF colour)
{
    SetBkColor(dc, colour);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

// A flag: a filled box with the number, and a one-pixel stem down to the row's bottom.
void DrawGlyph(HDC dc, int x, int top, int width, COLORREF colour, bool selected, bool end, uint32_t number)
{
    // An end flag hangs to the left of its time, a start flag to the right. With width 13 and x =
    // 100 a start box covers pixels 100 to 112 and an end box 88 to 100, so in both cases the stem
    // at 100 is the box's own edge column.
    const int left = end ? x - width + 1 : x;
    RECT box = {left, top + 1, left + width, top + kGlyphRow - 3};
    Fill(dc, box, selected ? RGB(0, 0, 0) : colour);
    RECT stem = {x, top + 1, x + 1, top + kGlyphRow};
    Fill(dc, stem, colour);
    // Numbers of up to two digits fit the box and the four-character buffer. 0, which command
    // markers get, and anything above 99 draw a flag without a number.
    if (number >= 1 && number <= 99) {
        wchar_t text[4];
        swprintf(text, 4, L"%u", number);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, selected ? colour : RGB(255, 255, 255));
        DrawTextW(dc, text, -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
}

// Draws one list from front to back, so a later item covers an earlier one where they overlap;
// MarkerBar_ItemAt lets the last hit win to match this.
void PaintList(tTRACKVIEW* view, tTVPANE* pane, HDC dc, tNKLIST* list, COLORREF point, COLORREF region, int labelKind)
{
    const int w = MarkerBar_GlyphWidth(view);
    const int top = RowTop(pane);
    HGDIOBJ oldFont = view->font ? SelectObject(dc, view->font) : nullptr;
    // Running counters for the CD labels. They depend on the list being in time order, as a mark's
    // number comes from the track seen before it.
    int cdTrack = 0, cdIndex = 0;
    for (int i = 0; i < Count(list); ++i) {
        const _nkmarker* m = At(list, i);
        const int x = TrackView_TimeToX(view, m->nPosition);
        const bool selected = (m->wFlags & kSelected) != 0;
        int labelRight = pane->rect.right;
        // A label ends where the next item of the same list begins. The other list of the marker
        // bar is not looked at, so labels of markers and regions can still meet.
        if (i + 1 < Count(list))
            labelRight = std::min(labelRight, TrackView_TimeToX(view, At(list, i + 1)->nPosition));
        // The region's span is a one-pixel line near the row's bottom, at least one pixel long
        // even when both ends fall on the same x. Its label also has to stop before the end flag.
        if (IsRegion(m)) {
            const int ex = TrackView_TimeToX(view, m->nPosition + m->nLength);
            RECT span = {x, top + kGlyphRow - 2, std::max(x + 1, ex), top + kGlyphRow - 1};
            Fill(dc, span, region);
            DrawGlyph(dc, ex, top, w, region, selected, true, m->dwNumber);
            labelRight = std::min(labelRight, ex - w);
        }
        DrawGlyph(dc, x, top, w, IsRegion(m) ? region : point, selected, false, m->dwNumber);
        std::wstring label;
        if (labelKind == LABEL_CD) {
            // Tracks count in order; each track's index marks from 2 on.
            if (IsRegion(m)) {
                ++cdTrack;
                cdIndex = 1;
            } else {
                // A list of track, mark, mark, track gives Track 1, Index 2, Index 3, Track 2. A
                // mark ahead of all tracks keeps index 0.
                cdIndex = cdTrack > 0 ? cdIndex + 1 : 0;
            }
            label = CdLabel(m, cdTrack, cdIndex);
        } else {
            label = LabelOf(m, labelKind);
        }
        // The text starts two pixels after the start flag. When flags are close together the
        // rectangle turns empty or negative and the label is left out.
        RECT text = {x + w + 2, top, labelRight, top + kGlyphRow - 2};
        if (!label.empty() && text.right > text.left) {
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
            DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &text,
                      DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        }
    }
    if (oldFont)
        SelectObject(dc, oldFont);
}

void MarkerBarPaint(tTRACKVIEW* view, tTVPANE* pane, HDC dc, const RECT*)
{
    RECT band = pane->rect;
    band.top = band.bottom - kLoopBand;
    Fill(dc, band, GetSysColor(COLOR_BTNSHADOW));
    // The bar is higher than the loop band only while the glyph row is laid out; otherwise there
    // is no row to clear.
    if (band.top > pane->rect.top) {
        RECT row = {pane->rect.left, pane->rect.top, pane->rect.right, band.top};
        Fill(dc, row, GetSysColor(COLOR_BTNFACE));
    }
    // Without a visible span there is no scale from time to pixels, so everything placed by time
    // is left out.
    if (view->visibleSpan <= 0)
        return;
    const int sx = TrackView_TimeToX(view, view->loopStart);
    const int ex = TrackView_TimeToXCeil(view, view->loopStart + view->loopLength);
    const COLORREF cap = NkGetUIColor(152);
    // With sx = 100 and ex = 200 the caps cover 100 to 103 and 196 to 199. With ex = 104 the
    // middle is 102 and each cap shrinks to two pixels, so they meet without overlapping.
    if (view->loopLength > 0) {
        RECT loop = {sx, band.top + 1, ex, band.bottom - 1};
        Fill(dc, loop, (view->state & TVS_LOOP) ? RGB(64, 64, 200) : GetSysColor(COLOR_BTNFACE));
        // The end caps the handles grab: a few pixels at each end, never past the band's middle.
        const int mid = (sx + ex) / 2;
        RECT left = {sx, band.top + 1, std::min(sx + 4, std::max(sx + 1, mid)), band.bottom - 1};
        RECT right = {std::max(ex - 4, std::min(ex - 1, mid)), band.top + 1, ex, band.bottom - 1};
        Fill(dc, left, cap);
        Fill(dc, right, cap);
    } else {
        // An empty loop region still shows where it is, so that it can be pulled open.
        RECT stem = {sx, band.top + 1, sx + 1, band.bottom - 1};
        RECT bar = {sx - 8, (band.top + band.bottom) / 2, sx + 9, (band.top + band.bottom) / 2 + 1};
        Fill(dc, bar, cap);
        Fill(dc, stem, cap);
    }
    if (ShowsItems(view, TVP_MARKERBAR)) {
        // Regions first, markers on top; the hit test walks the lists in the same order.
        PaintList(view, pane, dc, Regions(view), NkGetUIColor(131), NkGetUIColor(131), LABEL_NAME);
        PaintList(view, pane, dc, Markers(view), NkGetUIColor(130), NkGetUIColor(131), LABEL_NAME);
    }
    // The cursor line is drawn last, over the flags and the loop band, and is left out when it
    // falls outside the pane.
    const int cx = TrackView_TimeToX(view, view->cursor);
    if (cx >= pane->rect.left && cx < pane->rect.right)
        PatBlt(dc, cx, pane->rect.top, 1, pane->rect.bottom - pane->rect.top, BLACKNESS);
}

void CommandBarPaint(tTRACKVIEW* view, tTVPANE* pane, HDC dc, const RECT*)
{
    Fill(dc, pane->rect, GetSysColor(COLOR_BTNFACE));
    if (view->visibleSpan > 0 && ShowsItems(view, TVP_MARKERBAR2))
        PaintList(view, pane, dc, Commands(view), NkGetUIColor(153), NkGetUIColor(155), LABEL_COMMAND);
}

void KeyframeBarPaint(tTRACKVIEW* view, tTVPANE* pane, HDC dc, const RECT*)
{
    Fill(dc, pane->rect, GetSysColor(COLOR_BTNFACE));
    if (view->visibleSpan > 0 && ShowsItems(view, TVP_KEYFRAMEBAR))
        PaintList(view, pane, dc, Keyframes(view), NkGetUIColor(155), NkGetUIColor(149), LABEL_NAME);
}

void CdBarPaint(tTRACKVIEW* view, tTVPANE* pane, HDC dc, const RECT*)
{
    Fill(dc, pane->rect, GetSysColor(COLOR_BTNFACE));
    if (view->visibleSpan > 0 && ShowsItems(view, TVP_MARKERBAR3))
        PaintList(view, pane, dc, CdItems(view), NkGetUIColor(149), NkGetUIColor(150), LABEL_CD);
}

// ---- Hit tests ----

uint32_t BarHitTest(tTRACKVIEW* view, tTVPANE* pane, int x, int y)
{
    // An item is looked for before the loop region. For a region the flag under the point decides
    // between the codes for its start and its end.
    const int index = PaneIndexOf(view, pane);
    bool byEnd = false;
    _nkmarker* m = MarkerBar_ItemAt(view, index, x, y, nullptr, &byEnd);
    if (!m)
        return MarkerBar_LoopPartAt(view, index, x, y);
    return !IsRegion(m) ? MBP_MARKER : byEnd ? MBP_REGIONEND : MBP_REGIONSTART;
}

int BarCursor(tTRACKVIEW*, tTVPANE*, uint32_t hitCode)
{
    // The low 16 bits of the hit code hold the part; the rest is masked off before comparing.
    const uint32_t part = hitCode & 0xffff;
    if (part == MBP_LOOPSTART || part == MBP_LOOPEND)
        return 13;
    return part == MBP_MARKER || part == MBP_REGIONSTART || part == MBP_REGIONEND ? 4 : 32512;
}

// ---- Selection and the drags ----

// The lists one bar shows: the marker bar its regions and markers, the command bar its commands.
struct tBARLISTS {
    // Entries can be null when the view lacks that list, and entries from count on are not used.
    // Readers go through Count(), so null entries need no test.
    tNKLIST* list[2];
    int count;
};
tBARLISTS BarLists(tTRACKVIEW* view, int paneIndex)
{
    if (IsCommandPane(paneIndex))
        return {{Commands(view), nullptr}, 1};
    if (IsCdPane(paneIndex))
        return {{CdItems(view), nullptr}, 1};
    if (IsKeyframePane(paneIndex))
        return {{Keyframes(view), nullptr}, 1};
    return {{Regions(view), Markers(view)}, 2};
}

// The reverse of BarLists. A null list falls through to the marker bar, which is what
// MarkerBar_Command gets for an item found in no list.
int PaneOfList(tTRACKVIEW* view, const tNKLIST* list)
{
    if (list && list == CdItems(view))
        return TVP_MARKERBAR3;
    if (list && list == Keyframes(view))
        return TVP_KEYFRAMEBAR;
    return list && list == Commands(view) ? TVP_MARKERBAR2 : TVP_MARKERBAR;
}

// Goes through all five lists, so selecting on one bar clears the other bars too. With item null
// it clears the whole selection.
void SelectOnly(tTRACKVIEW* view, const _nkmarker* item)
{
    for (tNKLIST* list : {Markers(view), Regions(view), Commands(view), Keyframes(view), CdItems(view)})
        for (int i = 0; i < Count(list); ++i) {
            _nkmarker* m = At(list, i);
            m->wFlags = static_cast<uint16_t>(m == item ? (m->wFlags | kSelected) : (m->wFlags & ~kSelected));
        }
}

// Returns the first selected item in the order markers, regions, commands, keyframes, CD items.
// owner is written only when one is found, so callers set it to null first.
_nkmarker* Selected(tTRACKVIEW* view, tNKLIST** owner)
{
    for (tNKLIST* list : {Markers(view), Regions(view), Commands(view), Keyframes(view), CdItems(view)})
        for (int i = 0; i < Count(list); ++i)
            if (At(list, i)->wFlags & kSelected) {
                if (owner)
                    *owner = list;
                return At(list, i);
            }
    return nullptr;
}

// The anchor of Shift-click ranges on the bars.
const _nkmarker* s_Anchor = nullptr;
// The item the marker bar's arrow keys step from (compared, never read, until found in a list).
const _nkmarker* s_Focus = nullptr;

// The caret follows the focused item while the marker bar has the keyboard.
void FollowCaret(tTRACKVIEW* view)
{
    if (view->focusPane == TVP_MARKERBAR)
        TrackView_UpdateCaret(view);
}

// A click's selection: Shift selects from the anchor to the item (Ctrl keeps the others), Ctrl alone
// toggles the item, a plain click selects it alone unless it is already selected (so several
// selected items can be dragged together).
void FocusItem(tTRACKVIEW* view, int paneIndex, _nkmarker* item, bool shift, bool ctrl)
{
    // The item must belong to the bar given by paneIndex: both the lookup of the anchor and the
    // Shift range stay within that bar's lists.
    const tBARLISTS bar = BarLists(view, paneIndex);
    bool anchorShown = false;
    for (int l = 0; l < bar.count; ++l)
        anchorShown = anchorShown || MarkerList_IndexOf(bar.list[l], s_Anchor) >= 0;
    // s_Anchor is dereferenced only after it was found in one of the bar's lists, since its item
    // may be gone by now. Without a usable anchor, Shift falls through to the Ctrl or plain click
    // and sets a new one.
    if (shift && anchorShown) {
        const int64_t lo = std::min(s_Anchor->nPosition, item->nPosition);
        const int64_t hi = std::max(s_Anchor->nPosition, item->nPosition);
        if (!ctrl)
            SelectOnly(view, nullptr);
        for (int l = 0; l < bar.count; ++l)
            for (int i = 0; i < Count(bar.list[l]); ++i) {
                _nkmarker* m = At(bar.list[l], i);
                // Compares start positions, both limits included: with the anchor at 4 s and the
                // click at 9 s, a region from 8 s to 20 s is selected and one from 2 s to 6 s is
                // not.
                if (m->nPosition >= lo && m->nPosition <= hi)
                    m->wFlags |= kSelected;
            }
    } else if (ctrl) {
        // Toggling may leave the clicked item unselected. It is still the one BeginItemDrag grabs,
        // as that takes the pressed item whatever its flag says.
        item->wFlags ^= kSelected;
        s_Anchor = item;
    } else {
        if (!(item->wFlags & kSelected))
            SelectOnly(view, item);
        s_Anchor = item;
    }
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
    TrackView_InvalidateParts(view, TVPART_NOTRACKAREA | TVPART_MARKERBARS);
}

// An item with its times at the press. Each drag step computes from these, so rounding does not
// add up over many moves, and a cancel writes them back.
struct tDRAGGED {
    _nkmarker* item;
    int64_t position, length;   // at the press
};

// The state of the one drag that can run at a time, for items and for the loop region. Its item
// pointers are raw, so nothing may be deleted from the lists between the press and EndDrag.
struct tBARDRAG {
    tNKLIST* list = nullptr;
    _nkmarker* item = nullptr;       // null: the loop region is dragged
    int paneIndex = 0;
    bool byEnd = false;
    bool whole = false;              // a region moves as a whole
    bool moved = false;
    uint32_t loopPart = 0;           // MBP_LOOP* of a loop drag
    // Decided once at the press, so the whole drag treats the time selection the same way even if
    // its length becomes 0 on the way.
    bool selectionFollows = false;
    bool firstLoopMove = true;
    int downX = 0, downY = 0;
    // anchor is the time of the grabbed edge at the press, lower and upper are the furthest moves
    // from it, and offset is the anchor minus the time under the mouse at the press, which keeps
    // the edge from jumping to the pointer.
    int64_t anchor = 0, lower = 0, upper = 0, offset = 0;
    std::vector<tDRAGGED> items;     // the grabbed item first, then the other selected ones
    // The loop region at the press, put back by a cancel.
    int64_t loopStart = 0, loopLength = 0;
    int32_t kind = 0;
    // A loop drag has no item, so its part code is what marks it as running. Resetting s_Drag
    // clears both.
    bool active() const { return item != nullptr || loopPart != 0; }
};
tBARDRAG s_Drag;

int64_t Extent(tTRACKVIEW* view)
{
    const tTVPANE* bar = view->panes[TVP_HSCROLL];
    const int64_t extent = bar ? bar->timeExtent : 0;
    // Without a known extent a quarter of the int64 range stands in, which leaves room to add
    // positions and lengths to it without overflow.
    return extent > 0 ? extent : INT64_MAX / 4;
}

// Names the undo step of a drag after the list of the grabbed item, even when items of the bar's
// other list move along.
int32_t MoveKind(tTRACKVIEW* view, const tNKLIST* list)
{
    if (list && list == CdItems(view))
        return EDITKIND_MOVECDITEM;
    if (list && list == Keyframes(view))
        return EDITKIND_MOVEKEYFRAME;
    return list == Commands(view) ? EDITKIND_MOVECOMMAND : list == Regions(view) ? EDITKIND_MOVEREGION
                                                                                 : EDITKIND_MOVEMARKER;
}

// A disc track cannot be dragged over its neighbouring tracks (index marks do not count).
void LimitCdNeighbours(const tNKLIST* list, const _nkmarker* m, bool byEnd)
{
    // Narrows limits that BeginItemDrag has already set and reads s_Drag.whole, so it has to run
    // after both are in place.
    const int at = MarkerList_IndexOf(list, m);
    const _nkmarker* previous = nullptr;
    const _nkmarker* next = nullptr;
    for (int i = at - 1; i >= 0 && !previous; --i)
        if (IsRegion(At(list, i)))
            previous = At(list, i);
    for (int i = at + 1; i < Count(list) && !next; ++i)
        if (IsRegion(At(list, i)))
            next = At(list, i);
    const int64_t end = m->nPosition + m->nLength;
    // With the previous track ending at 10 s and this one starting at 12 s, lower becomes -2 s. A
    // drag of the end alone leaves the start where it is, so the previous track does not matter
    // then.
    if (previous && (!byEnd || s_Drag.whole))
        s_Drag.lower = std::max(s_Drag.lower, previous->nPosition + previous->nLength - m->nPosition);
    // With this track ending at 25 s and the next starting at 30 s, upper becomes 5 s. A drag of
    // the start alone skips this.
    if (next && (byEnd || s_Drag.whole))
        s_Drag.upper = std::min(s_Drag.upper, next->nPosition - end);
}

void BeginItemDrag(tTRACKVIEW* view, int paneIndex, tNKLIST* list, _nkmarker* m, bool byEnd, int x, int y, bool alt)
{
    const int64_t extent = Extent(view);
    // Clears everything a former drag left, among it loopPart, which must be 0 for an item drag.
    s_Drag = tBARDRAG{};
    s_Drag.list = list;
    s_Drag.item = m;
    s_Drag.paneIndex = paneIndex;
    s_Drag.byEnd = byEnd;
    s_Drag.downX = x;
    s_Drag.downY = y;
    s_Drag.items.push_back({m, m->nPosition, m->nLength});
    const tBARLISTS bar = BarLists(view, paneIndex);
    for (int l = 0; l < bar.count; ++l)
        for (int i = 0; i < Count(bar.list[l]); ++i) {
            _nkmarker* other = At(bar.list[l], i);
            // The grabbed item went in first and is skipped here, because ItemDragStep takes
            // items.front() as the grabbed one.
            if (other != m && (other->wFlags & kSelected))
                s_Drag.items.push_back({other, other->nPosition, other->nLength});
        }
    const bool multiple = s_Drag.items.size() > 1;
    const int64_t end = m->nPosition + m->nLength;
    // A region moves as a whole when several items move together or when Alt is held; otherwise
    // only the grabbed end moves.
    s_Drag.whole = IsRegion(m) && (multiple || alt);
    s_Drag.anchor = byEnd ? end : m->nPosition;
    // For a region from 5 s to 8 s, a drag of the start allows -5 s to +3 s and a drag of the end
    // allows -3 s up to the timeline's end. Markers and whole regions may go from time 0 until
    // their own end meets the timeline's end.
    if (!IsRegion(m) || s_Drag.whole) {
        s_Drag.lower = -m->nPosition;
        s_Drag.upper = extent - end;
    } else if (byEnd) {
        s_Drag.lower = -m->nLength;   // the end cannot pass the start
        s_Drag.upper = extent - end;
    } else {
        s_Drag.lower = -m->nPosition;
        s_Drag.upper = m->nLength;    // the start cannot pass the end
    }
    // Every item moved along stays within the timeline.
    if (multiple)
        for (const tDRAGGED& d : s_Drag.items) {
            // The item nearest to an edge sets the limit for all: with markers at 2 s and 5 s and
            // the second one grabbed, lower goes from -5 s to -2 s.
            s_Drag.lower = std::max(s_Drag.lower, -d.position);
            s_Drag.upper = std::min(s_Drag.upper, extent - (d.position + d.length));
        }
    if (IsCdPane(paneIndex) && IsRegion(m))
        LimitCdNeighbours(list, m, byEnd);
    // An item that already lies outside its limits could turn them round. Forcing lower <= 0 <=
    // upper keeps them valid for std::clamp and leaves "no movement" allowed.
    s_Drag.lower = std::min<int64_t>(s_Drag.lower, 0);
    s_Drag.upper = std::max<int64_t>(s_Drag.upper, 0);
    s_Drag.offset = s_Drag.anchor - TrackView_XToTime(view, x);
    s_Drag.kind = MoveKind(view, list);
    // The undo step opens at the press, before any position changes, and stays open for the whole
    // drag; EndDrag must close it. Both lists of the marker bar are saved, since selected items of
    // either can move.
    if (!OwnMarkers(view)) {
        (void)EditTx_Begin(view->project, s_Drag.kind, nullptr);
        for (int l = 0; l < bar.count; ++l)
            EditTx_SaveMarkers(view->project, -1, SaveKindOf(view, bar.list[l]));
    }
    // Mode 1 means pressed but not yet moved; BarMouse turns it into 4 once the mouse leaves the
    // drag threshold. The capture keeps the moves coming when the mouse is outside the window.
    view->mouseMode = 1;
    SetCapture(view->hwnd);
}

void ItemDragStep(tTRACKVIEW* view, int64_t movement, bool noSnap)
{
    // Clamp, snap, round to a CD frame, clamp again: snapping and rounding can carry the edge past
    // a limit. The limit comes last and wins, even where it is not on a frame.
    int64_t u = std::clamp(movement, s_Drag.lower, s_Drag.upper);
    int64_t w = s_Drag.anchor + u;
    const bool cd = IsCdPane(s_Drag.paneIndex);
    // A disc track's start may sit anywhere in the first two seconds (its pregap).
    const bool pregap = cd && !s_Drag.byEnd && w <= 2 * 10000000LL;
    if (!noSnap && !pregap)
        w = TrackView_SnapTimeFull(view, w);
    if (cd)
        w = CdTime_RoundToFrame(w);   // the disc counts in whole CD frames
    u = std::clamp(w - s_Drag.anchor, s_Drag.lower, s_Drag.upper);
    const int64_t extent = Extent(view);
    _nkmarker* m = s_Drag.item;
    const tDRAGGED& grabbed = s_Drag.items.front();
    if (IsRegion(m) && !s_Drag.whole) {
        if (s_Drag.byEnd) {
            m->nLength = grabbed.length + u;
        } else {
            // The length shrinks by what the start gains, which keeps the region's end in place: 5
            // s to 8 s moved by +1 s becomes 6 s with a length of 2 s.
            m->nPosition = grabbed.position + u;
            m->nLength = grabbed.length - u;
        }
    } else {
        // A marker or a whole region: every selected item moves by the same amount.
        for (const tDRAGGED& d : s_Drag.items)
            d.item->nPosition = std::clamp<int64_t>(d.position + u, 0, std::max<int64_t>(0, extent - d.length));
    }
    // Worked out anew on every step, so dragging an item back to where it was counts as no move
    // and EndDrag ends the step as unchanged. The lists are not sorted here and may be out of time
    // order until EndDrag.
    s_Drag.moved = false;
    for (const tDRAGGED& d : s_Drag.items)
        s_Drag.moved = s_Drag.moved || d.item->nPosition != d.position || d.item->nLength != d.length;
    TrackView_InvalidateParts(view, TVPART_MARKERBARS | TVPART_RULER);
}

// The selection mode links the loop region and the time selection.
bool LoopFollowsSelection(const tTRACKVIEW* view)
{
    // In mode 2 the two are linked at all times, in mode 1 while there is a time selection.
    return g_Prefs.selectionMode == 2 || (g_Prefs.selectionMode == 1 && view->selectionLength != 0);
}

// Sets the part, its anchor and the limits from the view's current loop region. For a loop from 10
// s to 14 s in 60 s, the start may move -10 s to +4 s, the end -4 s to +46 s and the whole -10 s
// to +46 s. LoopDragStep calls it again in the middle of a drag, so it leaves offset alone.
void SetLoopBounds(tTRACKVIEW* view, uint32_t part)
{
    const int64_t extent = Extent(view);
    const int64_t start = view->loopStart, length = view->loopLength;
    s_Drag.loopPart = part;
    if (part == MBP_LOOPSTART) {
        s_Drag.anchor = start;
        s_Drag.lower = -start;
        s_Drag.upper = length;
    } else if (part == MBP_LOOPEND) {
        s_Drag.anchor = start + length;
        s_Drag.lower = -length;
        s_Drag.upper = extent - length - start;
    } else {
        s_Drag.anchor = start;
        s_Drag.lower = -start;
        s_Drag.upper = extent - length - start;
    }
    s_Drag.lower = std::min<int64_t>(s_Drag.lower, 0);
    s_Drag.upper = std::max<int64_t>(s_Drag.upper, 0);
}

void BeginLoopDrag(tTRACKVIEW* view, uint32_t part, int x, int y)
{
    s_Drag = tBARDRAG{};
    s_Drag.paneIndex = TVP_MARKERBAR;
    s_Drag.downX = x;
    s_Drag.downY = y;
    // Kept for a cancel, as LoopDragStep writes the new bounds to the view at every step.
    s_Drag.loopStart = view->loopStart;
    s_Drag.loopLength = view->loopLength;
    s_Drag.selectionFollows = LoopFollowsSelection(view);
    SetLoopBounds(view, part);
    s_Drag.offset = s_Drag.anchor - TrackView_XToTime(view, x);
    view->mouseMode = 1;
    SetCapture(view->hwnd);
}

// The time selection follows the loop region: the cursor at the edge that was dragged.
void LoopToSelection(tTRACKVIEW* view, uint32_t flags)
{
    const int64_t start = view->loopStart, length = view->loopLength;
    // The cursor is the fixed point of a selection and the length runs from it with a sign. A loop
    // from 10 s to 14 s dragged by its end becomes cursor 14 s and length -4 s; moving the whole
    // loop keeps the direction the selection had.
    const bool fromEnd = s_Drag.loopPart == MBP_LOOPEND || (s_Drag.loopPart == MBP_LOOP && view->selectionLength < 0);
    if (fromEnd)
        TrackView_SetSelectionEx(view, start + length, -length, flags);
    else
        TrackView_SetSelectionEx(view, start, length, flags);
}

void LoopDragStep(tTRACKVIEW* view, int64_t movement, bool noSnap)
{
    // An empty loop region opens in the direction it is pulled.
    const double grid = std::max(view->gridSpacing, static_cast<double>(TrackView_PixelsToDuration(view, 8)));
    // This also lets one edge be pulled through the other. Take a loop from 10 s to 14 s with a
    // grid of 1 s: its start dragged to 14 s empties it, and at 15 s, more than half a grid
    // further, the drag goes on as one of the end and gives 14 s to 15 s.
    if (view->loopLength == 0) {
        const int64_t w = s_Drag.anchor + movement;
        const int64_t at = view->loopStart;
        if (s_Drag.loopPart == MBP_LOOPSTART && w - at > grid / 2)
            SetLoopBounds(view, MBP_LOOPEND);
        else if (s_Drag.loopPart == MBP_LOOPEND && w - at < -grid / 2)
            SetLoopBounds(view, MBP_LOOPSTART);
        // SetLoopBounds may have changed the anchor, so the movement is measured again from the
        // new one; the time under the mouse, w, stays the same.
        movement = w - s_Drag.anchor;
    }
    int64_t u = std::clamp(movement, s_Drag.lower, s_Drag.upper);
    int64_t w = s_Drag.anchor + u;
    if (!noSnap) {
        w = TrackView_SnapTimeToMarkersGrid(view, nullptr, w);
        // Snapping may have left the limits, so the movement is clamped once more and w is taken
        // from the result.
        u = std::clamp(w - s_Drag.anchor, s_Drag.lower, s_Drag.upper);
        w = s_Drag.anchor + u;
    }
    const int64_t extent = Extent(view);
    int64_t start = view->loopStart, length = view->loopLength;
    if (s_Drag.loopPart == MBP_LOOP) {
        start = std::clamp<int64_t>(w, 0, std::max<int64_t>(0, extent - length));
    } else if (s_Drag.loopPart == MBP_LOOPSTART) {
        // The end is computed from the old start and length before either changes; it is the edge
        // that has to stay put.
        const int64_t end = start + length;
        w = std::clamp<int64_t>(w, 0, end);
        start = w;
        length = end - w;
    } else {
        w = std::clamp<int64_t>(w, start, extent);
        length = w - start;
    }
    // Many mouse moves snap to the same bounds; leaving here spares the view a needless update.
    if (start == view->loopStart && length == view->loopLength)
        return;
    s_Drag.moved = true;
    // The view's loop fields are written first because LoopToSelection reads them. The first
    // change of a drag goes without TVSEL_NOHISTORY and all later ones with it.
    if (s_Drag.selectionFollows) {
        view->loopStart = start;
        view->loopLength = length;
        LoopToSelection(view, s_Drag.firstLoopMove ? TVSEL_LOOP : TVSEL_LOOP | TVSEL_NOHISTORY);
        s_Drag.firstLoopMove = false;
    } else {
        TrackView_SetLoopRegion(view, start, length);
    }
    TrackView_InvalidateParts(view, TVPART_NOTRACKAREA | TVPART_MARKERBARS | TVPART_RULER | TVPART_TIMEBOXES);
}

void DragTo(tTRACKVIEW* view, int x, bool noSnap)
{
    const tTVPANE* pane = view->panes[s_Drag.paneIndex];
    // Keeps the mouse within the bar, so an item cannot be pulled beyond the visible times by a
    // pointer outside the window.
    if (pane)
        x = std::clamp<int>(x, pane->rect.left, pane->rect.right - 1);
    // Offset and anchor cancel out to the time travelled since the press. When a loop drag changes
    // its anchor, the sum of the anchor and this movement still gives the same time.
    const int64_t movement = TrackView_XToTime(view, x) + s_Drag.offset - s_Drag.anchor;
    if (s_Drag.item) {
        ItemDragStep(view, movement, noSnap);
        FollowCaret(view);
    } else {
        LoopDragStep(view, movement, noSnap);
    }
}

void ReleaseDrag(tTRACKVIEW* view)
{
    // The drag is emptied before ReleaseCapture, which sends WM_CAPTURECHANGED at once; a handler
    // reached from there finds no drag running.
    s_Drag = tBARDRAG{};
    view->mouseMode = 0;
    TrackView_StopAutoScroll(view);
    if (GetCapture() == view->hwnd)
        ReleaseCapture();
    TrackView_InvalidateParts(view, TVPART_ALL);
    FollowCaret(view);
}

void EndLoopDrag(tTRACKVIEW* view, bool cancelled)
{
    // A press on the loop band without a drag also arrives here as cancelled, and gets back the
    // bounds it had.
    if (cancelled) {
        if (s_Drag.selectionFollows) {
            view->loopStart = s_Drag.loopStart;
            view->loopLength = s_Drag.loopLength;
            // Needs the loop fields already restored and s_Drag.loopPart still set, so it has to
            // come before ReleaseDrag.
            LoopToSelection(view, TVSEL_LOOP | TVSEL_NOHISTORY);
        }
        TrackView_SetLoopRegion(view, s_Drag.loopStart, s_Drag.loopLength);
    }
    ReleaseDrag(view);
}

void EndDrag(tTRACKVIEW* view, bool cancelled)
{
    // Loop drags open no undo step and touch no list, so they end on a path of their own. With no
    // drag at all this does nothing.
    if (!s_Drag.item) {
        if (s_Drag.loopPart)
            EndLoopDrag(view, cancelled);
        return;
    }
    tPROJECT* project = view->project;
    const bool own = OwnMarkers(view);
    const tBARLISTS bar = BarLists(view, s_Drag.paneIndex);
    // No sort is needed after putting the old times back, as the drag left the order of the lists
    // alone.
    if (cancelled || !s_Drag.moved) {
        for (const tDRAGGED& d : s_Drag.items) {
            d.item->nPosition = d.position;
            d.item->nLength = d.length;
        }
        if (!own)
            (void)EditTx_End(project, 1);
    } else {
        // Sorted while the step is still open. Both lists of the marker bar are done, since a drag
        // can move items of each.
        for (int l = 0; l < bar.count; ++l)
            MarkerList_Sort(bar.list[l]);
        if (own) {
            if (view->ownMarkersChanged)
                view->ownMarkersChanged(view);
        } else {
            EditTx_MarkDirty(project);
            (void)EditTx_End(project, 0);
            Project_OrChanges(project, kMarkersChanged);
            App_OrChanges(&g_PendingChanges, CHG_GENERAL);
        }
    }
    ReleaseDrag(view);
}

void Rename(tTRACKVIEW* view, int paneIndex, tNKLIST* list, _nkmarker* item);
void EditCommand(tTRACKVIEW* view, tNKLIST* list, _nkmarker* item);
void EditCdItem(tTRACKVIEW* view, tNKLIST* list, _nkmarker* item);

bool Dragging()
{
    return s_Drag.active();
}

LRESULT BarMouse(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM keys, LPARAM lParam)
{
    const int paneIndex = PaneIndexOf(view, pane);
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    const bool dragging = Dragging();
    switch (msg) {
    case WM_LBUTTONDOWN: {
        if (!view->project)
            break;
        // A press on an item starts an item drag at once; whether it was a click or a drag is
        // settled on release by mouseMode.
        tNKLIST* list = nullptr;
        bool byEnd = false;
        _nkmarker* m = MarkerBar_ItemAt(view, paneIndex, x, y, &list, &byEnd);
        if (m) {
            FocusItem(view, paneIndex, m, (keys & MK_SHIFT) != 0, (keys & MK_CONTROL) != 0);
            s_Focus = m;
            FollowCaret(view);
            BeginItemDrag(view, paneIndex, list, m, byEnd, x, y, GetKeyState(VK_MENU) < 0);
            return 0;
        }
        const uint32_t part = MarkerBar_LoopPartAt(view, paneIndex, x, y);
        if (part) {
            BeginLoopDrag(view, part, x, y);
            return 0;
        }
        break;
    }
    case WM_MOUSEMOVE:
        if (!dragging)
            break;
        // Small movements within the system's drag threshold on both axes still count as a click.
        // Once past it mouseMode is 4, and the test no longer applies even if the mouse comes
        // back.
        if (view->mouseMode == 1 && std::abs(x - s_Drag.downX) <= GetSystemMetrics(SM_CXDRAG)
            && std::abs(y - s_Drag.downY) <= GetSystemMetrics(SM_CYDRAG))
            return 0;
        view->mouseMode = 4;
        // Shift turns snapping off while dragging; at the press it extended the selection.
        DragTo(view, x, (keys & MK_SHIFT) != 0);
        return 0;
    case WM_LBUTTONUP:
        if (!dragging)
            break;
        if (view->mouseMode == 4) {
            // The release position is applied as a last step, since it can differ from the last
            // mouse move.
            DragTo(view, x, (keys & MK_SHIFT) != 0);
            EndDrag(view, false);
        } else if (s_Drag.item) {
            // A click: the cursor goes to the item (a region's end for its end glyph); a plain click
            // leaves it selected alone.
            _nkmarker* m = s_Drag.item;
            // Taken from the times at the press and read before EndDrag, which empties s_Drag.
            const int64_t t = s_Drag.byEnd ? s_Drag.items.front().position + s_Drag.items.front().length
                                           : s_Drag.items.front().position;
            // Ending as cancelled restores the items and closes the undo step without a change.
            EndDrag(view, true);
            TrackView_PlaceCursor(view, t, 1);
            // The press left a selected group as it was so that it could be dragged; now that it
            // was only a click, the selection is reduced to this item.
            if (!(keys & (MK_SHIFT | MK_CONTROL)))
                SelectOnly(view, m);
        } else {
            EndDrag(view, true);
        }
        return 0;
    case WM_CANCELMODE:
        if (!dragging)
            break;
        EndDrag(view, true);
        return 0;
    case WM_RBUTTONDOWN:
        if (dragging)
            return 0;
        break;
    case WM_RBUTTONUP:
        // A right click during a left drag is swallowed, so no menu can change the lists while
        // s_Drag points into them.
        if (dragging || (keys & MK_LBUTTON))
            return 0;
        TrackView_RouteContextMenu(view, x, y, view->hitCode, 1);
        return 0;
    case WM_CONTEXTMENU: {
        // The item under the press (the route gives the screen point).
        POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (view->hwnd)
            ScreenToClient(view->hwnd, &at);
        tNKLIST* list = nullptr;
        _nkmarker* m = MarkerBar_ItemAt(view, paneIndex, at.x, at.y, &list, nullptr);
        // An item outside the selection is selected alone first; one inside it keeps the group, so
        // that a delete from the menu takes all of it.
        if (m && !(m->wFlags & kSelected))
            SelectOnly(view, m);
        HMENU menus = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDM_MARKERBAR_POPUPS));
        // The first submenu is for an item, the second for an empty spot.
        HMENU menu = menus ? GetSubMenu(menus, m ? 0 : 1) : nullptr;
        UINT command = 0;
        if (menu && !m && IsCdPane(paneIndex)) {
            // An empty spot of the disc's bar inserts a track or an index mark there.
            InsertMenuW(menu, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
            // Each entry goes in at position 0 and pushes down those before it, so the menu reads
            // track region, track index, separator from the top.
            InsertMenuW(menu, 0, MF_BYPOSITION | MF_STRING | (CdLayout_CanInsertTrackIndex(view) ? 0 : MF_GRAYED),
                        ID_INSERT_AUDIO_CD_TRACK_INDEX, L"Insert Audio CD Track &Index");
            InsertMenuW(menu, 0, MF_BYPOSITION | MF_STRING | (CdLayout_CanInsertTrackRegion(view) ? 0 : MF_GRAYED),
                        ID_INSERT_AUDIO_CD_TRACK_REGION, L"Insert Audio CD &Track Region");
        }
        if (menu && !m && IsKeyframePane(paneIndex)) {
            InsertMenuW(menu, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
            InsertMenuW(menu, 0, MF_BYPOSITION | MF_STRING, ID_INSERT_KEYFRAME_MARKER, L"Insert &Keyframe Marker");
        }
        if (menu) {
            int64_t lo = 0, length = 0;
            TrackView_GetSelectionRange(view, &lo, &length);
            if (length == 0)
                EnableMenuItem(menu, ID_MARKERBAR_DELETE_ALL_IN_SELECTION, MF_BYCOMMAND | MF_GRAYED);
            // Only command markers and CD items have a properties dialog. For them it is the
            // default entry; elsewhere the entry is removed.
            if (m && (IsCommandPane(paneIndex) || IsCdPane(paneIndex)))
                SetMenuDefaultItem(menu, ID_MARKERBAR_PROPERTIES, FALSE);
            else
                DeleteMenu(menu, ID_MARKERBAR_PROPERTIES, MF_BYCOMMAND);
            const tBARLISTS bar = BarLists(view, paneIndex);
            if (Count(bar.list[0]) + (bar.count > 1 ? Count(bar.list[1]) : 0) == 0)
                EnableMenuItem(menu, ID_MARKERBAR_DELETE_ALL, MF_BYCOMMAND | MF_GRAYED);
            // TPM_RETURNCMD hands back the chosen id and sends no WM_COMMAND. The menus can
            // therefore be destroyed before the command runs, and 0 means that nothing was chosen.
            const UINT how = TPM_RETURNCMD | TPM_RIGHTBUTTON;
            const POINT pt = view->menuRoute.point;
            command = g_TrackViewTrackPopup ? g_TrackViewTrackPopup(menu, how, pt.x, pt.y, view->hwnd)
                                            : (UINT)TrackPopupMenu(menu, how, pt.x, pt.y, 0, view->hwnd, nullptr);
        }
        if (menus)
            DestroyMenu(menus);
        if (command)
            MarkerBar_PaneCommand(view, paneIndex, (int)command, m);
        return 0;
    }
    case WM_LBUTTONDBLCLK: {
        tNKLIST* list = nullptr;
        _nkmarker* m = MarkerBar_ItemAt(view, paneIndex, x, y, &list, nullptr);
        if (m) {
            if (list == Commands(view))
                EditCommand(view, list, m);
            else if (list == CdItems(view))
                EditCdItem(view, list, m);
            else
                Rename(view, paneIndex, list, m);
            return 0;
        }
        // The loop band: its start or end takes the cursor; its middle becomes the time selection.
        const uint32_t part = MarkerBar_LoopPartAt(view, paneIndex, x, y);
        if (part == MBP_LOOPSTART) {
            TrackView_PlaceCursor(view, view->loopStart, 1);
            return 0;
        }
        if (part == MBP_LOOPEND) {
            TrackView_PlaceCursor(view, view->loopStart + view->loopLength, 1);
            return 0;
        }
        if (part == MBP_LOOP) {
            // The selection runs backwards, so the cursor stands at the loop's end.
            TrackView_SetSelection(view, view->loopStart + view->loopLength, -view->loopLength);
            return 0;
        }
        break;
    }
    default:
        if (dragging)
            return 0;
        break;
    }
    // What the marker bar did not use itself, such as a press on an empty spot, goes on to the
    // selection ruler. The other bars drop it.
    return paneIndex == TVP_MARKERBAR ? SelectionRuler_Mouse(view, pane, msg, keys, lParam) : 0;
}
// ---- Commands ----

void Rename(tTRACKVIEW* view, int paneIndex, tNKLIST* list, _nkmarker* item)
{
    const tTVPANE* pane = view->panes[paneIndex];
    if (!pane || !view->hwnd || !view->project)
        return;
    wchar_t text[MARKER_NAME_MAX + 1];
    wcsncpy(text, item->szName, MARKER_NAME_MAX);
    // wcsncpy writes no terminator when the name fills the whole limit.
    text[MARKER_NAME_MAX] = 0;
    const int x = TrackView_TimeToX(view, item->nPosition) + MarkerBar_GlyphWidth(view);
    RECT r = {x, pane->rect.top, std::max<LONG>(x + 60, pane->rect.right - 8), pane->rect.top + kGlyphRow + 4};
    // Leaving the editor, or keeping the same text, ends here, before an undo step is opened.
    if (!InPlaceEdit_Run(view->hwnd, r, view->font, text, MARKER_NAME_MAX + 1) || wcscmp(text, item->szName) == 0)
        return;
    const int32_t kind = list == Commands(view) ? EDITKIND_COMMANDNAME : list == Regions(view) ? EDITKIND_REGIONNAME
                         : list == CdItems(view) ? EDITKIND_CDITEMNAME : list == Keyframes(view) ? EDITKIND_KEYFRAMENAME
                                                                                                 : EDITKIND_MARKERNAME;
    // The edit is declared before the lock, so on the way out the lock is destroyed first and the
    // edit's destructor runs without it. The other edits here keep the same order.
    CMarkerEdit edit(view, list, kind);
    CProjectLock lock(view->project, 1);
    if (NK_SUCCEEDED(MarkerList_SetName(list, MarkerList_IndexOf(list, item), text, nullptr)))
        edit.Changed();
}

int64_t InsertTime(tTRACKVIEW* view)
{
    return TrackView_QuantizeToFrames(view, view->cursor);
}

bool PointAt(const tNKLIST* list, int64_t t)
{
    // Regions are skipped, so a marker may stand exactly at a region's start. Only exactly equal
    // times count as taken.
    for (int i = 0; i < Count(list); ++i)
        if (!IsRegion(At(list, i)) && At(list, i)->nPosition == t)
            return true;
    return false;
}

// Markers and regions share their numbers.
uint32_t NextNumber(tTRACKVIEW* view)
{
    tNKLIST* markers = Markers(view);
    tNKLIST* regions = Regions(view);
    uint32_t n = 1;
    for (;; ++n) {
        // Gives the lowest number that neither list uses, trying 1 to 100, and 0 when all of them
        // are taken. With markers 1 and 3 and region 2 the answer is 4.
        if (!MarkerList_FindByNumber(markers, n) && !MarkerList_FindByNumber(regions, n))
            return n;
        if (n > 99)
            return 0;
    }
}

// A numbered point at the cursor in one of the bars' lists (one undo step of the kind), then, with
// the rename preference and while not following playback, its name in place on its bar.
void InsertPoint(tTRACKVIEW* view, tNKLIST* list, int32_t kind, int paneIndex)
{
    const int64_t t = InsertTime(view);
    // A second point at the same time is refused silently, so repeating the command without moving
    // the cursor does not pile up markers.
    if (!list || PointAt(list, t))
        return;
    // Only markers share their numbers with regions; other lists are numbered on their own.
    const uint32_t number = paneIndex == TVP_MARKERBAR ? NextNumber(view) : MarkerList_NextFreeNumber(list);
    _nkmarker* made = nullptr;
    {
        // The inner block closes the insert step before Rename opens one for the name, so the two
        // are separate undo steps.
        CMarkerEdit edit(view, list, kind);
        CProjectLock lock(view->project, 1);
        if (NK_SUCCEEDED(MarkerList_Insert(list, t, 0, number, nullptr, nullptr, &made)))
            edit.Changed();
        // Set while the edit is still alive: its destructor asks MarkerBar_NeedsLayout, which
        // reads this preference, and lays out the view so that the bar appears.
        if (IsKeyframePane(paneIndex))
            g_Prefs.showKeyframeRuler = 1;   // the bar shows what was made
    }
    if (made && g_Prefs.renameNewMarkers && !TrackView_IsFollowingPlayback(view) && view->hwnd
        && IsWindowVisible(view->hwnd)) {
        TrackView_ScrollToCursor(view, 15);
        Rename(view, paneIndex, list, made);
    }
}

void InsertRegion(tTRACKVIEW* view)
{
    tNKLIST* list = Regions(view);
    // A loop region that is not empty takes precedence; otherwise the time selection is used.
    int64_t start = view->loopLength > 0 ? view->loopStart : view->cursor;
    int64_t length = view->loopLength > 0 ? view->loopLength : view->selectionLength;
    // A selection made backwards has a negative length: cursor 8 s and length -3 s become start 5
    // s and length 3 s.
    if (length < 0) {
        start += length;
        length = -length;
    }
    if (!list || length == 0)
        return;
    // The start is moved to a frame; the length is kept as it is. The duplicate test below
    // therefore compares with the moved start.
    start = TrackView_QuantizeToFrames(view, start);
    for (int i = 0; i < Count(list); ++i)
        if (At(list, i)->nPosition == start && At(list, i)->nLength == length)
            return;
    CMarkerEdit edit(view, list, EDITKIND_INSERTREGION);
    CProjectLock lock(view->project, 1);
    if (NK_SUCCEEDED(MarkerList_Insert(list, start, length, NextNumber(view), nullptr, nullptr, nullptr)))
        edit.Changed();
}

HWND OwnerOf(tTRACKVIEW* view)
{
    return view->hwnd ? GetAncestor(view->hwnd, GA_ROOT) : nullptr;
}

// Command Properties until the type and parameter fit a command marker's text, or the user cancels.
bool AskCommand(tTRACKVIEW* view, tCMDPROPS* props, wchar_t* joined)
{
    for (;;) {
        // props is kept from round to round, so after the message about the length the dialog
        // opens again with what was typed. joined must hold COMMANDMARKER_TEXT_MAX characters.
        if (NK_FAILED(CommandProperties_Show(OwnerOf(view), props)))
            return false;
        if (NK_SUCCEEDED(CommandMarker_JoinText(joined, COMMANDMARKER_TEXT_MAX, props->command, props->parameter)))
            return true;
        wchar_t text[200] = {};
        if (LoadStringW(GetModuleHandleW(nullptr), IDS_CP_TOO_LONG, text, 200) <= 0)
            wcscpy(text, L"The parameter and type data is too long.");
        WindowHook_MsgBox(OwnerOf(view), MB_OK | MB_ICONSTOP, text);
    }
}

void InsertCommand(tTRACKVIEW* view)
{
    tNKLIST* list = Commands(view);
    // A first check at the cursor saves the user the dialog; the position can be changed in the
    // dialog, so it is checked again afterwards.
    if (!list || PointAt(list, InsertTime(view)))
        return;
    tCMDPROPS props = {};
    props.position = InsertTime(view);
    wcscpy(props.command, L"URL");
    wchar_t text[COMMANDMARKER_TEXT_MAX];
    if (!AskCommand(view, &props, text))
        return;
    // Typed positions before the start of the timeline are moved to 0.
    const int64_t t = std::max<int64_t>(0, props.position);
    if (PointAt(list, t))
        return;
    _nkmarker* made = nullptr;
    {
        CMarkerEdit edit(view, list, EDITKIND_INSERTCOMMAND);
        CProjectLock lock(view->project, 1);
        if (NK_SUCCEEDED(MarkerList_Insert(list, t, 0, 0, props.comment, text, &made)))
            edit.Changed();
    }
    g_Prefs.showCommandRuler = 1;
}

// A command marker's type, parameter, comment and position through Command Properties, one step.
void EditCommand(tTRACKVIEW* view, tNKLIST* list, _nkmarker* item)
{
    tCMDPROPS props = {};
    props.position = item->nPosition;
    wcsncpy(props.comment, item->szName, CMDPROPS_TEXT_MAX - 1);
    CommandMarker_SplitText(props.command, CMDPROPS_TEXT_MAX, props.parameter, CMDPROPS_TEXT_MAX, item->pszSecond);
    wchar_t text[COMMANDMARKER_TEXT_MAX];
    if (!AskCommand(view, &props, text))
        return;
    // The copy is made before the undo step opens, so running out of memory leaves neither a step
    // nor a half-changed marker.
    const size_t length = wcslen(text) + 1;
    auto* second = static_cast<wchar_t*>(Mem_Alloc(length * sizeof(wchar_t)));
    if (!second)
        return;
    wmemcpy(second, text, length);
    CMarkerEdit edit(view, list, EDITKIND_COMMANDPROPS);
    CProjectLock lock(view->project, 1);
    _nkmarker* renamed = item;
    // On failure the new text has no owner yet and is freed here. From here on the item is reached
    // through renamed, the pointer MarkerList_SetName gives back, and not through item.
    if (NK_FAILED(MarkerList_SetName(list, MarkerList_IndexOf(list, item), props.comment, &renamed)) || !renamed) {
        Mem_Free(second);
        return;
    }
    // The marker owns pszSecond: the old text is freed and the new one handed over, so second must
    // not be freed after this.
    Mem_Free(renamed->pszSecond);
    renamed->pszSecond = second;
    renamed->nPosition = std::max<int64_t>(0, props.position);
    // The new position may have moved the marker past its neighbours, and other code relies on
    // time order.
    MarkerList_Sort(list);
    edit.Changed();
}

// Deletes a CD item; a track takes the index marks that follow it inside it along.
void DeleteCdItem(tNKLIST* list, int index)
{
    _nkmarker* m = At(list, index);
    if (IsRegion(m)) {
        // The end is read before anything is deleted. With a track from 0 to 60 s, marks at 20 s
        // and 40 s and a next track at 60 s, both marks go and the next track stops the loop.
        const int64_t end = m->nPosition + m->nLength;
        while (index + 1 < Count(list) && !IsRegion(At(list, index + 1)) && At(list, index + 1)->nPosition < end) {
            Mem_Free(At(list, index + 1)->pCdData);
            At(list, index + 1)->pCdData = nullptr;
            // Deleting at index + 1 moves the next item into that place, so the index does not
            // advance; the track's own index stays valid as it lies before them.
            MarkerList_Delete(list, index + 1);
        }
    }
    // The CD data is freed here and the pointer cleared before the list deletes its item.
    Mem_Free(At(list, index)->pCdData);
    At(list, index)->pCdData = nullptr;
    MarkerList_Delete(list, index);
}

// Deletes the item or, when it is one of several selected items of its bar, every selected one.
void Delete(tTRACKVIEW* view, tNKLIST* list, _nkmarker* item)
{
    const int index = MarkerList_IndexOf(list, item);
    if (index < 0)
        return;
    const bool cd = list == CdItems(view);
    const int32_t kind = cd ? EDITKIND_DELETECDITEM : list == Commands(view) ? EDITKIND_DELETECOMMAND
                         : list == Keyframes(view) ? EDITKIND_DELETEKEYFRAME
                         : list == Regions(view)   ? EDITKIND_DELETEREGION : EDITKIND_DELETEMARKER;
    const tBARLISTS bar = BarLists(view, PaneOfList(view, list));
    int selected = 0;
    for (int l = 0; l < bar.count; ++l)
        for (int i = 0; i < Count(bar.list[l]); ++i)
            selected += (At(bar.list[l], i)->wFlags & kSelected) ? 1 : 0;
    // A group is deleted only when the given item belongs to it. A command on an unselected item
    // takes that item alone, even with others selected.
    const bool several = (item->wFlags & kSelected) && selected > 1;
    // The bar's other list needs its image in the step only when a group is deleted, as only then
    // can items of it go.
    tNKLIST* other = several && bar.count > 1 ? (bar.list[0] == list ? bar.list[1] : bar.list[0]) : nullptr;
    CMarkerEdit edit(view, list, kind, other);
    CProjectLock lock(view->project, 1);
    // Runs from the end of each list, so a deletion does not shift the items still to be looked
    // at.
    for (int l = 0; l < bar.count; ++l)
        for (int i = Count(bar.list[l]) - 1; i >= 0; --i) {
            _nkmarker* m = At(bar.list[l], i);
            if (several ? !(m->wFlags & kSelected) : m != item)
                continue;
            // The anchor is dropped with its item, so a later Shift-click starts afresh.
            if (s_Anchor == m)
                s_Anchor = nullptr;
            if (cd)
                DeleteCdItem(bar.list[l], i);
            else
                MarkerList_Delete(bar.list[l], i);
            i = std::min(i, Count(bar.list[l]));   // a track took its index marks along
        }
    edit.Changed();
}

// ---- The disc layout ----

constexpr int64_t kCdMinFrames = 300;   // a track lasts at least 4 seconds

int64_t CdFrame(int64_t t)
{
    // Times count in 100 ns units and a CD second has 75 frames; the cast rounds down. Frame 1 is
    // stored as 133333 units, which gives 0.9999975 here, and the small addend lifts it back to 1.
    // Without it a stored frame could read back one too low.
    return static_cast<int64_t>(static_cast<double>(t) * 1e-7 * 75.0 + 0.00001);
}

int64_t CdTimeOf(int64_t frame)
{
    // Rounds to the nearest unit: frame 300 gives exactly 40000000, which is 4 seconds.
    return static_cast<int64_t>(static_cast<double>(frame) / 75.0 * 1e7 + 0.5);
}

// The new track's frames: the time selection, or from the cursor up to the end.
void CdNewTrackFrames(tTRACKVIEW* view, int64_t* first, int64_t* end)
{
    // Without a selection both results are the same frame, which CanInsertTrack tests as f == d.
    int64_t lo = 0, length = 0;
    TrackView_GetSelectionRange(view, &lo, &length);
    *first = CdFrame(lo);
    *end = CdFrame(lo + std::max<int64_t>(0, length));
}

bool CanInsertTrack(tTRACKVIEW* view)
{
    const tNKLIST* list = CdItems(view);
    if (!list)
        return false;
    int64_t f = 0, d = 0;
    CdNewTrackFrames(view, &f, &d);
    // The first item that decides the case returns, so the list must be in time order. Only frames
    // are compared, so times within the same frame count as equal.
    for (int i = 0; i < Count(list); ++i) {
        const _nkmarker* m = At(list, i);
        const int64_t start = CdFrame(m->nPosition);
        if (!IsRegion(m)) {
            if (start == f)
                return false;
            continue;
        }
        const int64_t length = CdFrame(m->nPosition + m->nLength) - start;
        // Starting on an existing track's first frame divides that track, and both parts must
        // reach 300 frames: for a track of 1000 frames a selection of 400 is accepted (400 and
        // 600), one of 800 refused, as 200 would remain.
        if (start == f) {
            if (f == d || length <= d - f)
                return false;
            return d - f >= kCdMinFrames && length - (d - f) >= kCdMinFrames;
        }
        // Starting inside a track cuts it at f. In a track from 0 to 1000, f = 400 leaves 400 and
        // 600 and is accepted, f = 800 leaves 200 and is refused.
        if (start < f && start + length > f)
            return f - start >= kCdMinFrames && start + length - f >= kCdMinFrames;
        // The start lies in a gap, which must offer at least 300 frames before the next track.
        if (start > f)
            return start - f >= kCdMinFrames;
    }
    return true;
}

bool CanInsertIndex(tTRACKVIEW* view)
{
    const tNKLIST* list = CdItems(view);
    const int64_t t = InsertTime(view);
    int track = -1, marks = 0;
    for (int i = 0; i < Count(list); ++i) {
        const _nkmarker* m = At(list, i);
        if (!IsRegion(m)) {
            // Two marks cannot share a time, whichever track they belong to.
            if (m->nPosition == t)
                return false;
            if (track >= 0)
                ++marks;
            continue;
        }
        // The next track ends the count: the marks between the two belong to the track that was
        // found.
        if (track >= 0)
            break;
        // The time must lie strictly inside; at a track's first moment or its end no mark can be
        // set.
        if (m->nPosition < t && m->nPosition + m->nLength > t)
            track = i;
    }
    return track >= 0 && marks < 99;
}

// A track from the selection (splitting the one it starts in) or an index mark at the cursor.
NKRESULT InsertCdLayoutItem(tTRACKVIEW* view, tNKLIST* list, bool index)
{
    const int64_t t = InsertTime(view);
    if (index) {
        _nkmarker* made = nullptr;
        // The time goes to a frame number and back, which puts the mark on a CD frame at or just
        // before the cursor's frame time.
        NKRESULT hr = MarkerList_Insert(list, CdTimeOf(CdFrame(t)), 0, 0, nullptr, nullptr, &made);
        if (NK_FAILED(hr) || !made)
            return NK_FAILED(hr) ? hr : NK_E_FAIL;
        auto* data = static_cast<tMARKERCDDATA*>(Mem_Alloc(sizeof(tMARKERCDDATA)));
        if (!data) {
            // A mark without its CD data must not stay in the list, so the insert is taken back
            // before the error is returned.
            MarkerList_Delete(list, MarkerList_IndexOf(list, made));
            return NK_E_OUTOFMEMORY;
        }
        memset(data, 0, sizeof(*data));
        data->dwFlags = 1;
        made->pCdData = data;
        made->dwType = MARKER_TYPE_CD;
        return NK_S_OK;
    }
    int64_t lo = 0, length = 0;
    TrackView_GetSelectionRange(view, &lo, &length);
    // Without a selection the track runs to the project's end, or to the first CD item if that
    // lies later. At 10 s in a project of 60 s that gives 50 s: s = 750 and n = 3750 frames.
    int64_t limit = view->project ? Project_GetLength(view->project) : 0;
    if (Count(list) > 0)
        limit = std::max(limit, At(list, 0)->nPosition);
    if (length <= 0)
        length = limit - lo;
    // At least 4 seconds, the same minimum as kCdMinFrames.
    length = std::max<int64_t>(length, 40000000);
    int64_t s = CdFrame(lo), n = CdFrame(lo + length) - s;
    for (int i = 0; i < Count(list); ++i) {
        _nkmarker* m = At(list, i);
        if (!IsRegion(m))
            continue;
        const int64_t start = CdFrame(m->nPosition), end = CdFrame(m->nPosition + m->nLength);
        // Here the selection's length no longer matters. Splitting a track of frames 0 to 4500 at
        // s = 750 leaves 0 to 750 and makes the new one 750 to 4500.
        if (start < s && end > s) {
            // The track it starts in ends there; the new one takes the rest.
            m->nLength = CdTimeOf(s) - m->nPosition;
            n = end - s;
            break;
        }
        // The existing track keeps the selected part and the new one takes the rest: frames 0 to
        // 4500 with 0 to 1500 selected give 0 to 1500 and a new track from 1500 with n = 3000.
        if (start == s) {
            m->nLength = CdTimeOf(s + n) - m->nPosition;
            const int64_t rest = end - (s + n);
            s += n;
            n = rest;
            for (int k = i + 1; k < Count(list); ++k)
                if (IsRegion(At(list, k))) {
                    // The rest must not reach into the following track.
                    n = std::min(n, CdFrame(At(list, k)->nPosition) - s);
                    break;
                }
            break;
        }
        // In a gap the new track is cut short at the next one.
        if (start > s) {
            n = std::min(n, start - s);
            break;
        }
    }
    if (n <= 0)
        return NK_E_FAIL;
    // The length is the difference of two converted frame times, so the track's end falls on
    // exactly the value that another track starting at that frame would have.
    return MarkerList_Insert(list, CdTimeOf(s), CdTimeOf(s + n) - CdTimeOf(s), 0, nullptr, nullptr, nullptr);
}

void InsertCdItem(tTRACKVIEW* view, bool index)
{
    tNKLIST* list = CdItems(view);
    if (!list || !view->project)
        return;
    if (!(index ? CanInsertIndex(view) : CanInsertTrack(view)))
        return;   // refused by its checks: the layout stays
    {
        // The inner block closes the step, including its relayout, before the ruler is switched to
        // CD time. CdBarLayout drops that format whenever the bar is not shown.
        CMarkerEdit edit(view, list, EDITKIND_INSERTCDITEM);
        CProjectLock lock(view->project, 1);
        if (NK_SUCCEEDED(InsertCdLayoutItem(view, list, index))) {
            MarkerList_Sort(list);
            edit.Changed();
        }
    }
    // The disc's own time on the ruler once it has a layout.
    if (Count(list) > 0 && view->timeFormat.nKind != TIMEFMT_CDTIME && view->panes[TVP_RULER])
        TrackView_TimeFormatCommand(view, view->panes[TVP_RULER], ID_RULER_FORMAT_FIRST + (UINT)TIMEFMT_CDTIME);
}

// A disc item's properties through the PQ Item Properties dialog, one undo step.
void EditCdItem(tTRACKVIEW* view, tNKLIST* list, _nkmarker* item)
{
    // The item is handed on by its index, which is what CdMarker_ApplyProps takes together with
    // the project.
    const int index = MarkerList_IndexOf(list, item);
    if (index < 0 || !view->project)
        return;
    tCDITEMPROPS props = {};
    CdMarker_FillProps(item, &props);
    if (NK_FAILED(CdMarker_ShowPropertiesDialog(OwnerOf(view), &props)))
        return;
    if (NK_SUCCEEDED(CdMarker_ApplyProps(view->project, index, &props))) {
        Project_OrChanges(view->project, kMarkersChanged);
        App_OrChanges(&g_PendingChanges, CHG_GENERAL);
    }
    TrackView_InvalidateParts(view, TVPART_ALL);
}

tNKLIST* ListOf(tTRACKVIEW* view, const _nkmarker* item)
{
    // Finds the list that holds the item; null means that it is in none of this view's lists, and
    // callers then leave the item alone.
    for (tNKLIST* list : {Markers(view), Regions(view), Commands(view), Keyframes(view), CdItems(view)})
        if (MarkerList_IndexOf(list, item) >= 0)
            return list;
    return nullptr;
}

// Delete All (the whole timeline) or Delete All in Selection: an item goes when it starts in the
// range or ends inside it, so a marker exactly at the range's end goes too.
void DeleteAll(tTRACKVIEW* view, int paneIndex, bool inSelection)
{
    // Without a selection the range spans all values, so every item matches.
    int64_t lo = INT64_MIN, hi = INT64_MAX;
    if (inSelection) {
        int64_t length = 0;
        TrackView_GetSelectionRange(view, &lo, &length);
        if (length <= 0)
            return;
        hi = lo + length;
    }
    const tBARLISTS bar = BarLists(view, paneIndex);
    bool any = false;
    for (int l = 0; l < bar.count; ++l)
        any = any || Count(bar.list[l]) > 0;
    if (!any)
        return;
    CMarkerEdit edit(view, bar.list[0], IsCommandPane(paneIndex)    ? EDITKIND_DELETECOMMAND
                                        : IsCdPane(paneIndex)       ? EDITKIND_DELETECDITEM
                                        : IsKeyframePane(paneIndex) ? EDITKIND_DELETEKEYFRAME : EDITKIND_DELETEMARKER,
                     bar.count > 1 ? bar.list[1] : nullptr);
    CProjectLock lock(view->project, 1);
    for (int l = 0; l < bar.count; ++l)
        for (int i = Count(bar.list[l]) - 1; i >= 0; --i) {
            const _nkmarker* m = At(bar.list[l], i);
            // The last unit inside the item. For a range of 10 to 20, a region from 5 to 11 goes
            // (last 10), one from 5 to 10 stays (last 9), and so does one from 5 to 25, which
            // neither starts nor ends in it. A point's last lies one before its position, hence a
            // point at 20 goes.
            const int64_t last = m->nPosition + m->nLength - 1;
            if ((m->nPosition >= lo && m->nPosition < hi) || (last >= lo && last < hi)) {
                if (s_Anchor == m)
                    s_Anchor = nullptr;
                // The CD data is freed before the item. Unlike DeleteCdItem, index marks are
                // judged here by their own position and do not go along with a track.
                if (IsCdPane(paneIndex)) {
                    Mem_Free(At(bar.list[l], i)->pCdData);
                    At(bar.list[l], i)->pCdData = nullptr;
                }
                MarkerList_Delete(bar.list[l], i);
                edit.Changed();
            }
        }
}

int64_t PlayFrame(tTRACKVIEW* view, bool down)
{
    // During playback this is the moment being heard, brought to a frame; down asks for the frame
    // at or before it.
    const int64_t t = TrackView_GetCursorOrPlayPosition(view);
    return down ? TrackView_QuantizeToFramesDown(view, t) : TrackView_QuantizeToFrames(view, t);
}

} // namespace

void TrackView_MarkIn(tTRACKVIEW* view)
{
    if (!view)
        return;
    const bool following = TrackView_IsFollowingPlayback(view);
    const int64_t p = following ? PlayFrame(view, false) : view->cursor;
    if (LoopFollowsSelection(view)) {
        if (following) {
            // The later edge, whichever way the selection runs. With 5 s to 12 s selected and
            // playback at 8 s, the new selection starts at 8 s and is 4 s long.
            const int64_t later = std::max(view->cursor, view->cursor + view->selectionLength);
            TrackView_SetSelectionEx(view, p, view->selectionLength == 0 ? 0 : later - p, TVSEL_LOOP | TVSEL_NOHISTORY);
        } else if (g_Prefs.selectionMode == 1 && view->selectionLength < 0) {
            // The cursor at the selection's end: marking in there leaves nothing between.
            TrackView_SetSelectionEx(view, view->cursor, 0, TVSEL_LOOP | TVSEL_NOHISTORY);
            TrackView_SetLoopRegion(view, view->cursor, 0);
        }
        return;
    }
    const int64_t end = view->loopStart + view->loopLength;
    // The end stays while the new start lies before it. With a loop from 10 s to 14 s, marking in
    // at 12 s gives 12 s to 14 s; at 20 s the loop moves with its length and becomes 20 s to 24 s,
    // cut at the timeline's end.
    int64_t length = p <= end ? end - p : view->loopLength;
    length = std::max<int64_t>(0, std::min(length, Extent(view) - p));
    TrackView_SetLoopRegion(view, p, length);
}

void TrackView_MarkOut(tTRACKVIEW* view)
{
    if (!view)
        return;
    const bool following = TrackView_IsFollowingPlayback(view);
    if (LoopFollowsSelection(view)) {
        if (following) {
            const int64_t p = PlayFrame(view, false);
            // The cursor stays at one edge and the selection runs from it to the playback
            // position.
            TrackView_SetSelectionEx(view, view->cursor, p - view->cursor, TVSEL_JUMP | TVSEL_LOOP);
        } else if (g_Prefs.selectionMode == 1 && view->selectionLength > 0) {
            TrackView_SetSelectionEx(view, view->cursor, 0, TVSEL_LOOP | TVSEL_NOHISTORY);
            TrackView_SetLoopRegion(view, view->cursor, 0);
        }
        return;
    }
    const int64_t p = following ? PlayFrame(view, true) : view->cursor;
    // With a loop from 10 s to 14 s, marking out at 12 s gives 10 s to 12 s. At 6 s the loop moves
    // to 2 s to 6 s; at 3 s it would start at -1 s, so it becomes 0 to 3 s.
    int64_t start = view->loopStart, length = p - start;
    if (start > p) {
        // Marked out before the start: the region keeps its length and ends there.
        length = view->loopLength;
        start = p - length;
    }
    if (start < 0) {
        start = 0;
        length = p;
    }
    start = std::min(start, Extent(view));
    TrackView_SetLoopRegion(view, start, std::max<int64_t>(0, length));
}

uint32_t MarkerBar_LoopPartAt(tTRACKVIEW* view, int paneIndex, int x, int y)
{
    const tTVPANE* pane = view->panes[paneIndex];
    if (paneIndex != TVP_MARKERBAR || !pane || pane->height <= 0 || view->visibleSpan <= 0)
        return 0;
    // Only the band at the bar's bottom belongs to the loop region; the glyph row above it is for
    // items.
    if (y < pane->rect.top + pane->height - kLoopBand || y >= pane->rect.top + pane->height)
        return 0;
    const int sx = TrackView_TimeToX(view, view->loopStart);
    const int ex = TrackView_TimeToX(view, view->loopStart + view->loopLength);
    // Two pixels outside each end still count, so a very short or empty loop can be grabbed.
    if (x < sx - 2 || x > ex + 2)
        return 0;
    // Handles a third of the band each, 1 to 8 pixels.
    const int d = std::clamp((ex - sx) / 3, 1, 8);
    // With ends at 100 and 130 the handles are 8 wide: 98 to 108 is the start, 122 to 132 the end,
    // the rest the middle. The start is tested first, so on an empty loop it takes the pixels up
    // to one past the stem.
    if (x <= sx + d)
        return MBP_LOOPSTART;
    if (x >= ex - d)
        return MBP_LOOPEND;
    return MBP_LOOP;
}

namespace {

// The marker bar's regions and markers in time order.
std::vector<_nkmarker*> ItemsInTimeOrder(tTRACKVIEW* view)
{
    std::vector<_nkmarker*> items;
    for (tNKLIST* list : {Regions(view), Markers(view)})
        for (int i = 0; i < Count(list); ++i)
            items.push_back(At(list, i));
    // Regions are put in first and the sort is stable, so at equal times a region comes before a
    // marker and the arrow keys step in a fixed order.
    std::stable_sort(items.begin(), items.end(),
                     [](const _nkmarker* a, const _nkmarker* b) { return a->nPosition < b->nPosition; });
    return items;
}

// The marker bar's focused item while it still is one of the bar's items and the bar shows them.
const _nkmarker* FocusedItem(tTRACKVIEW* view)
{
    // A hidden glyph row has no focused item. A deleted one is simply not found, so s_Focus need
    // not be cleared by the code that deletes.
    if (!s_Focus || !ShowsItems(view, TVP_MARKERBAR))
        return nullptr;
    for (tNKLIST* list : {Regions(view), Markers(view)})
        if (MarkerList_IndexOf(list, s_Focus) >= 0)
            return s_Focus;
    return nullptr;
}

// A press on an item gives the marker bar the keyboard; Left and Right then step through its items
// (Shift extends the selection from the anchor). The caret sits inside the focused item's glyph.
LRESULT MarkerBarMessage(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Answers which pane gets the keyboard for a press with this hit code: the marker bar for an
    // item, the track area for anything else.
    if (msg == TVQ_FOCUSPANE) {
        const uint32_t part = static_cast<uint32_t>(lParam) & 0xffff;
        return part == MBP_MARKER || part == MBP_REGIONSTART || part == MBP_REGIONEND ? TVP_MARKERBAR : TVP_TRACKAREA;
    }
    if (msg == TVQ_CARETSIZE) {
        // Always the glyph's size: the bar takes the focus before the press names its item.
        int* size = reinterpret_cast<int*>(lParam);
        // The caret is 13 - 4 = 9 by 14 - 5 = 9 pixels, which fits within the glyph's box.
        size[0] = MarkerBar_GlyphWidth(view) - 4;
        size[1] = kGlyphRow - 5;
        return 1;
    }
    if (msg == TVQ_CARETPOS) {
        int* at = reinterpret_cast<int*>(lParam);
        // Both values stay -1 when no item is focused.
        at[0] = at[1] = -1;
        if (const _nkmarker* item = FocusedItem(view)) {
            at[0] = TrackView_TimeToX(view, item->nPosition) + 2;
            at[1] = RowTop(pane) + 2;
        }
        return 1;
    }
    if (msg != WM_KEYDOWN || (wParam != VK_LEFT && wParam != VK_RIGHT) || GetKeyState(VK_MENU) < 0 || !view->project)
        return 0;
    const std::vector<_nkmarker*> items = ItemsInTimeOrder(view);
    if (items.empty())
        return 0;
    const auto at = std::find(items.begin(), items.end(), s_Focus);
    const int count = static_cast<int>(items.size());
    // Without a focused item, Right begins at the first item and Left at the last. Otherwise the
    // step stops at either end and does not wrap round.
    int next = wParam == VK_RIGHT ? 0 : count - 1;
    if (at != items.end())
        next = std::clamp(static_cast<int>(at - items.begin()) + (wParam == VK_RIGHT ? 1 : -1), 0, count - 1);
    _nkmarker* item = items[static_cast<size_t>(next)];
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    if (shift) {
        // Passed as a Shift-click, so the range from the anchor is selected; with no usable anchor
        // the item is treated like a plain click.
        FocusItem(view, TVP_MARKERBAR, item, true, false);
    } else {
        SelectOnly(view, item);
        s_Anchor = item;
        App_OrChanges(&g_PendingChanges, CHG_GENERAL);
    }
    s_Focus = item;
    TrackView_InvalidateParts(view, TVPART_NOTRACKAREA | TVPART_MARKERBARS);
    FollowCaret(view);
    return 1;
}

} // namespace

// The entries are positional and must follow the order of the fields in tTVPANEHANDLERS. The four
// tables share hit test, mouse and cursor handlers; the first two find out through PaneIndexOf
// which bar they serve. The marker bar is the only one with a message handler.
const tTVPANEHANDLERS g_MarkerBarPane = {nullptr,   MarkerBarLayout, BarHitTest, BarMouse,        MarkerBarPaint,
                                         BarCursor, nullptr,         MarkerBarMessage, nullptr};
const tTVPANEHANDLERS g_CdBarPane = {nullptr,   CdBarLayout, BarHitTest, BarMouse, CdBarPaint,
                                     BarCursor, nullptr,     nullptr,    nullptr};
const tTVPANEHANDLERS g_KeyframeBarPane = {nullptr,   KeyframeBarLayout, BarHitTest, BarMouse, KeyframeBarPaint,
                                           BarCursor, nullptr,           nullptr,    nullptr};
const tTVPANEHANDLERS g_CommandBarPane = {nullptr,   CommandBarLayout, BarHitTest, BarMouse, CommandBarPaint,
                                          BarCursor, nullptr,          nullptr,    nullptr};

int MarkerBar_GlyphWidth(tTRACKVIEW*)
{
    // Drawing, hit testing, the caret and the rename box all take the width from here, so a change
    // reaches them together.
    return 13;
}

_nkmarker* MarkerBar_ItemAt(tTRACKVIEW* view, int paneIndex, int x, int y, tNKLIST** owner, bool* byEnd)
{
    const tTVPANE* pane = view->panes[paneIndex];
    // Cleared before the early return, so byEnd is valid when nothing is hit. owner is written
    // only on a hit.
    if (byEnd)
        *byEnd = false;
    if (!pane || !ShowsItems(view, paneIndex) || y < pane->rect.top || y >= pane->rect.top + kGlyphRow
        || x < pane->rect.left || x >= pane->rect.right)
        return nullptr;
    const int w = MarkerBar_GlyphWidth(view);
    // Later items lie over earlier ones: the last hit wins; markers over regions.
    _nkmarker* found = nullptr;
    tNKLIST* lists[2] = {Regions(view), Markers(view)};
    if (IsCommandPane(paneIndex))
        lists[0] = Commands(view), lists[1] = nullptr;
    else if (IsCdPane(paneIndex))
        lists[0] = CdItems(view), lists[1] = nullptr;
    else if (IsKeyframePane(paneIndex))
        lists[0] = Keyframes(view), lists[1] = nullptr;
    for (tNKLIST* list : lists) {
        for (int i = 0; i < Count(list); ++i) {
            _nkmarker* m = At(list, i);
            const int sx = TrackView_TimeToX(view, m->nPosition);
            bool hit = x >= sx && x < sx + w, end = false;
            if (IsRegion(m)) {
                const int ex = TrackView_TimeToX(view, m->nPosition + m->nLength);
                // The end flag covers the 13 pixels up to and including ex. Where both flags of a
                // short region overlap, the nearer edge wins: with sx = 100 and ex = 106, x = 102
                // is the start and x = 103, at equal distance, the end.
                if (x > ex - w && x <= ex && !(hit && x - sx < ex - x)) {
                    hit = true;
                    end = true;
                }
            }
            if (hit) {
                found = m;
                if (owner)
                    *owner = list;
                if (byEnd)
                    *byEnd = end;
            }
        }
    }
    return found;
}

// Compares what the last layout gave each bar with what its content now asks for. CMarkerEdit
// calls it after each edit and lays the view out again on a difference.
bool MarkerBar_NeedsLayout(tTRACKVIEW* view)
{
    const tTVPANE* bar = view->panes[TVP_MARKERBAR];
    const tTVPANE* commands = view->panes[TVP_MARKERBAR2];
    const bool rowShown = bar && bar->height > kLoopBand;
    const bool commandsShown = commands && commands->height > 0;
    const tTVPANE* cd = view->panes[TVP_MARKERBAR3];
    const bool cdShown = cd && cd->height > 0;
    // The pane must also be run by this table: another handler would not give it the height asked
    // for here, and the answer would stay true after every layout.
    const bool cdWanted = cd && cd->handlers == &g_CdBarPane && ShowsItems(view, TVP_MARKERBAR3);
    const tTVPANE* keys = view->panes[TVP_KEYFRAMEBAR];
    const bool keysShown = keys && keys->height > 0;
    const bool keysWanted = keys && keys->handlers == &g_KeyframeBarPane && ShowsItems(view, TVP_KEYFRAMEBAR);
    return rowShown != ShowsItems(view, TVP_MARKERBAR) || commandsShown != ShowsItems(view, TVP_MARKERBAR2)
           || cdShown != cdWanted || keysShown != keysWanted;
}

bool MarkerBar_GoToNumber(tTRACKVIEW* view, uint32_t number, bool extend)
{
    // Markers are searched before regions, so a number that occurs in both leads to the marker.
    _nkmarker* m = MarkerList_FindByNumber(Markers(view), number);
    if (!m)
        m = MarkerList_FindByNumber(Regions(view), number);
    if (!m)
        return false;
    if (extend) {
        // The far end stays; the near one moves to the marker, or to the region's edge away from
        // where the cursor already is.
        const int64_t cursor = view->cursor, length = view->selectionLength, other = cursor + length;
        // With the cursor at 10 s and 5 s selected, other is 15 s; a marker at 3 s gives a
        // selection from 3 s with a length of 12 s.
        int64_t to = m->nPosition;
        if (IsRegion(m)) {
            const int64_t start = m->nPosition, end = start + m->nLength;
            const bool inside = cursor >= start && cursor <= end;
            // From outside, the region's nearer edge is taken: for 5 s to 9 s, a cursor at 20 s
            // goes to 9 s and one at 2 s to 5 s. From inside without a selection it is the closer
            // edge, so in 10 s to 20 s a cursor at 17 s goes to 20 s.
            const bool toEnd = cursor == start || end < cursor
                               || (inside && (length < 0 || (length == 0 && cursor - start >= end - cursor)));
            to = toEnd ? end : start;
        }
        TrackView_SetSelectionEx(view, to, other - to, TVSEL_EXTEND);
    } else if (IsRegion(m)) {
        TrackView_SetSelection(view, m->nPosition, m->nLength);
    } else {
        TrackView_PlaceCursor(view, m->nPosition, 1);
    }
    TrackView_ScrollToCursor(view, 15);
    TrackView_InvalidateParts(view, TVPART_ALL);
    return true;
}

bool CdLayout_CanInsertTrackIndex(tTRACKVIEW* view)
{
    return view && view->project && CanInsertIndex(view);
}

bool CdLayout_CanInsertTrackRegion(tTRACKVIEW* view)
{
    return view && view->project && CanInsertTrack(view);
}

bool MarkerBar_Command(tTRACKVIEW* view, int id, _nkmarker* item)
{
    if (!view)
        return false;
    // The item decides which bar the command is for. Without one it is the marker bar, and this
    // matters for the Delete All commands, which act on the whole bar.
    return MarkerBar_PaneCommand(view, item ? PaneOfList(view, ListOf(view, item)) : TVP_MARKERBAR, id, item);
}

namespace {
bool PaneCommand(tTRACKVIEW* view, int paneIndex, int id, _nkmarker* item);
} // namespace

bool MarkerBar_PaneCommand(tTRACKVIEW* view, int paneIndex, int id, _nkmarker* item)
{
    if (!view || !view->project)
        return false;
    const bool done = PaneCommand(view, paneIndex, id, item);
    // An insert, a delete or a go-to may have moved or taken the focused item.
    if (done)
        FollowCaret(view);
    return done;
}

namespace {

bool PaneCommand(tTRACKVIEW* view, int paneIndex, int id, _nkmarker* item)
{
    tNKLIST* list = nullptr;
    // Without a given item the command acts on the first selected one. If there is none, or the
    // item is in no list, list stays null and the commands for one item do nothing.
    if (!item)
        item = Selected(view, &list);
    else
        list = ListOf(view, item);
    switch (id) {
    case ID_MARKERBAR_PROPERTIES:
        // Command markers and disc items have properties beyond their names.
        if (item && list && list == Commands(view))
            EditCommand(view, list, item);
        else if (item && list && list == CdItems(view))
            EditCdItem(view, list, item);
        // A known id counts as handled even when there was nothing to do, so true does not mean
        // that something changed.
        return true;
    case ID_INSERT_AUDIO_CD_TRACK_REGION: InsertCdItem(view, false); return true;
    case ID_INSERT_AUDIO_CD_TRACK_INDEX: InsertCdItem(view, true); return true;
    case ID_MARKERBAR_DELETE_ALL: DeleteAll(view, paneIndex, false); return true;
    case ID_MARKERBAR_DELETE_ALL_IN_SELECTION: DeleteAll(view, paneIndex, true); return true;
    // The insert commands name their own list and bar, whichever bar the command came from.
    case ID_INSERT_MARKER: InsertPoint(view, Markers(view), EDITKIND_INSERTMARKER, TVP_MARKERBAR); return true;
    case ID_INSERT_REGION: InsertRegion(view); return true;
    case ID_INSERT_COMMAND: InsertCommand(view); return true;
    case ID_INSERT_KEYFRAME_MARKER:
        InsertPoint(view, Keyframes(view), EDITKIND_INSERTKEYFRAME, TVP_KEYFRAMEBAR);
        return true;
    case ID_MARKERBAR_GOTO:
        if (item)
            TrackView_PlaceCursor(view, item->nPosition, 1);
        return true;
    case ID_MARKERBAR_RENAME:
        // The bar is taken from the item's list and not from paneIndex, as the selected item can
        // be on another bar.
        if (item && list)
            Rename(view, PaneOfList(view, list), list, item);
        return true;
    case ID_MARKERBAR_DELETE:
        if (item && list)
            Delete(view, list, item);
        return true;
    default: return false;
    }
}

} // namespace
