// The Track View commands of control surfaces, run on the main timeline by id.
#include "shell/extctl_trackview.h"

#include <windows.h>

#include "editing/main_timeline.h"
#include "editing/marker_bar.h"
#include "editing/snap.h"
#include "editing/timeline_edits.h"
#include "editing/tools.h"
#include "include/marker.h"
#include "include/prefs.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/project.h"
#include "shell/mainframe.h"
#include "timeline/displaylist.h"
#include "timeline/time_ruler.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "tracks/header_commands.h"
#include "tracks/header_layout.h"
#include "tracks/track_selection.h"
#include "tracks/tracks.h"

namespace {

// Posted rather than sent, so the frame runs the command from its message loop after
// Shell_ExtCtlTrackView has returned. Commands posted one after another keep their order. Without
// a frame window the command is dropped silently.
void PostFrame(int32_t command)
{
    if (HWND f = g_hFrame)
        PostMessageW(f, WM_COMMAND, static_cast<WPARAM>(command), 0);
}

// A marker-bar insertion without the name editor that would wait for typing.
void InsertOnBar(tTRACKVIEW* view, int32_t command)
{
    const auto saved = g_Prefs.renameNewMarkers;
    // The preference is global and has to be off only while MarkerBar_Command runs. The old value
    // goes back right after the call, or every later insertion would go without its name editor
    // too.
    g_Prefs.renameNewMarkers = 0;
    (void)MarkerBar_Command(view, command, nullptr);
    g_Prefs.renameNewMarkers = saved;
}

// Looks from the cursor in the given direction. When no marker lies that way, the cursor, the
// selection and the scroll position all stay as they are.
void MoveToMarker(tTRACKVIEW* view, int direction, bool extend)
{
    bool found = false;
    const int64_t t = TrackView_NextMarkerTime(view, TrackView_GetCursor(view), direction, &found);
    if (!found)
        return;
    if (extend) {
        int64_t cursor = 0, length = 0;
        TrackView_GetSelection(view, &cursor, &length);
        // Moves the cursor end and keeps cursor + length constant. With the cursor at 100 and
        // length 50, a marker at 70 gives length 80 and one at 180 gives length -30; the far end
        // is 150 both times. The length can therefore be negative.
        TrackView_SetSelectionEx(view, t, length + (cursor - t), 16);
    } else {
        TrackView_SetSelectionEx(view, t, 0, 0);
    }
    TrackView_ScrollToCursor(view, 15);
}

// The cursor to a time found by a step; with extend the selection's far end stays.
void CursorToFound(tTRACKVIEW* view, int64_t t, bool extend)
{
    if (extend) {
        int64_t cursor = 0, length = 0;
        TrackView_GetSelection(view, &cursor, &length);
        TrackView_SetSelectionEx(view, t, length + (cursor - t), 16);
    } else {
        TrackView_SetSelectionEx(view, t, 0, 0);
    }
    TrackView_ScrollToCursor(view, 15);
}

// The next edit point (event edges of the focused track) before or after the cursor.
void MoveToEdit(tTRACKVIEW* view, int direction, bool extend)
{
    tNKLIST* l = g_CurrentProject ? Project_GetTracks(g_CurrentProject) : nullptr;
    const int focus = TrackList_GetFocusTrack(view);
    // The focus index is checked against the list before use; with no project or an index outside
    // the list, -1 is passed on as the track.
    const int track = l && focus >= 0 && focus < l->nCount ? focus : -1;
    const int64_t cursor = TrackView_GetCursor(view);
    const int64_t t = TrackView_SegmentBoundary(view, track, cursor, direction);
    // A boundary equal to the cursor counts as none found, so the selection is not collapsed for a
    // move of zero.
    if (t != cursor)
        CursorToFound(view, t, extend);
}

// The start of the previous or next CD track.
void MoveToCdTrack(tTRACKVIEW* view, int direction)
{
    tNKLIST* l = g_CurrentProject ? Project_GetCdTracks(g_CurrentProject) : nullptr;
    if (!l)
        return;
    const int64_t cursor = TrackView_GetCursor(view);
    bool found = false;
    // Zero is a valid start time, so found, not best, tells whether there is a result.
    int64_t best = 0;
    for (int32_t i = 0; i < l->nCount; ++i) {
        const _nkmarker* m = static_cast<_nkmarker**>(l->pItems)[i];
        // Bit 1 marks a region; points in the same list are skipped.
        if (!(m->wFlags & 1))
            continue;
        const int64_t t = m->nPosition;
        // Keeps the nearest start strictly beyond the cursor, so the list need not be sorted and a
        // track starting right at the cursor is passed over. With starts 0, 60 and 200 and the
        // cursor at 100, going back takes 0, then replaces it with 60.
        if ((direction < 0 ? t < cursor : t > cursor) && (!found || (direction < 0 ? t > best : t < best))) {
            best = t;
            found = true;
        }
    }
    if (found)
        CursorToFound(view, best, false);
}

// Both removal helpers compare mark positions with this value for exact equality, with no
// tolerance, so they have to use the quantised time and not the raw cursor.
int64_t CursorForMarks(tTRACKVIEW* view)
{
    return TrackView_QuantizeToFrames(view, TrackView_GetCursor(view));
}

// Removes the point (not a region) that starts at the cursor, from a list on its bar.
void RemovePointAtCursor(tTRACKVIEW* view, tNKLIST* list)
{
    if (!list)
        return;
    const int64_t at = CursorForMarks(view);
    for (int32_t i = 0; i < list->nCount; ++i) {
        _nkmarker* m = static_cast<_nkmarker**>(list->pItems)[i];
        if (!(m->wFlags & 1) && m->nPosition == at) {
            (void)MarkerBar_Command(view, 32466, m);
            // Stops at the first match: of several points at one time, one goes per command, and
            // the list is not walked further once the command may have changed it.
            return;
        }
    }
}

// Removes a region: the one that is exactly the loop (or the cursor and selection), else the first
// starting at the cursor, else the first ending there.
void RemoveRegionAtCursor(tTRACKVIEW* view, tNKLIST* list)
{
    if (!list)
        return;
    int64_t start = view->loopStart, length = view->loopLength;
    // A loop of nonzero length takes precedence; the selection counts only when there is none.
    if (length == 0)
        TrackView_GetSelection(view, &start, &length);
    // Gives the first region in list order that passes the test, or null. Each fallback below is a
    // fresh pass over the whole list, so an exact match late in the list still beats a looser one
    // near its start.
    auto find = [&](auto&& matches) -> _nkmarker* {
        for (int32_t i = 0; i < list->nCount; ++i) {
            _nkmarker* m = static_cast<_nkmarker**>(list->pItems)[i];
            if ((m->wFlags & 1) && matches(m))
                return m;
        }
        return nullptr;
    };
    // With regions 100-200 and 100-150 and a loop at 100 of length 50, this picks the second; by
    // start alone the first would be taken.
    _nkmarker* m = find([&](const _nkmarker* r) { return r->nPosition == start && r->nLength == length; });
    const int64_t at = CursorForMarks(view);
    if (!m)
        m = find([&](const _nkmarker* r) { return r->nPosition == at; });
    if (!m)
        m = find([&](const _nkmarker* r) { return r->nPosition + r->nLength == at; });
    if (m)
        (void)MarkerBar_Command(view, 32466, m);
}

// number counts from 1; the dispatcher passes 1 to 16. The pane gets the focus before the jump.
void GoToMarkerNumber(tTRACKVIEW* view, uint32_t number)
{
    (void)TrackView_FocusPane(view, nullptr);
    (void)MarkerBar_GoToNumber(view, number, false);
}

void SetCursorAt(tTRACKVIEW* view, int64_t time)
{
    (void)TrackView_SetCursor(view, time, 1);
    (void)TrackView_ShowCursor(view, 0);
}

// Index of the last or first selected track in list order, or -1 when none is selected or there is
// no project. Callers must test for -1 before using it as a position.
int SelectedEdge(tTRACKVIEW* view, bool last)
{
    tNKLIST* l = g_CurrentProject ? Project_GetTracks(g_CurrentProject) : nullptr;
    if (!l)
        return -1;
    auto** t = static_cast<tTRACK**>(l->pItems);
    if (last) {
        for (int32_t i = l->nCount - 1; i >= 0; --i)
            if (t[i]->dwFlags & TRKF_SELECTED)
                return i;
    } else {
        for (int32_t i = 0; i < l->nCount; ++i)
            if (t[i]->dwFlags & TRKF_SELECTED)
                return i;
    }
    return -1;
}

// Does nothing unless an edge is selected and its event is known. The sign of step gives the
// direction, and frames is handed through to the keyboard trim.
void Trim(tTRACKVIEW* view, int step, bool frames)
{
    tEVENT* event = nullptr;
    const int edge = TrackView_GetTrimEdge(view, &event);
    if (edge && event)
        TrackView_KeyboardTrim(view, event, edge, step, false, false, frames);
}

} // namespace

// Maps a command id to a helper here, a direct timeline call or a command posted to the frame. The
// result is 0 in all cases, unknown ids and failed calls included, so a caller cannot learn from
// it whether anything happened.
NKRESULT Shell_ExtCtlTrackView(int32_t id)
{
    tTRACKVIEW* view = g_MainTrackView;
    if (!view)
        return 0;
    switch (id) {
    case 1: case 2: (void)TrackView_ZoomStep(view, id == 1, 0, 0, 0); break;
    case 4: case 5: (void)TrackView_ZoomStep(view, id == 4, 1, 0, 0); break;
    case 6: case 7: (void)TrackView_ZoomStep(view, id == 6, 0, 1, 0); break;
    case 40: InsertOnBar(view, 32631); break;
    case 42: InsertOnBar(view, 32629); break;
    case 44: InsertOnBar(view, 32465); break;
    case 46: InsertOnBar(view, 32491); break;
    case 48: PostFrame(32309); break;
    case 49: PostFrame(32305); break;
    case 50: PostFrame(32310); break;
    case 51: PostFrame(32311); break;
    case 52: PostFrame(32616); break;
    case 53:
        // The preview is not started while recording.
        if (!(g_AppFlags & APPF_RECORDING))
            TrackView_CursorPreview(view, g_Prefs.cursorPreviewLength);
        break;
    case 54: TrackView_CenterOnCursor(view); break;
    case 55: case 56: TrackView_CursorToEdge(view, id == 55 ? 1 : -1, 0, 0); break;
    // In the cursor blocks from 10 to 31, except 20 and 21, an odd id goes forward and an even one
    // back, and ids from 22 up set the extra flag: 10 passes -1 and 0, 23 passes 1 and 1.
    case 10: case 11: case 22: case 23: TrackView_StepCursor(view, id % 2 ? 1 : -1, id >= 22, 0); break;
    case 12: case 13: case 24: case 25: TrackView_StepCursor(view, id % 2 ? 1 : -1, id >= 22, 1); break;
    case 14: case 15: case 26: case 27:
        (void)TrackView_NudgeCursor(view, id % 2 ? 100 : -100, id >= 22, 1);
        break;
    case 16: case 17: case 28: case 29: MoveToEdit(view, id % 2 ? 1 : -1, id >= 22); break;
    case 18: case 19: case 30: case 31: MoveToMarker(view, id % 2 ? 1 : -1, id >= 22); break;
    case 20: case 21: MoveToCdTrack(view, id == 20 ? -1 : 1); break;
    case 41: RemovePointAtCursor(view, g_CurrentProject ? Project_GetCdTracks(g_CurrentProject) : nullptr); break;
    case 43: RemoveRegionAtCursor(view, g_CurrentProject ? Project_GetCdTracks(g_CurrentProject) : nullptr); break;
    case 45: RemovePointAtCursor(view, TrackView_MarkerList(view)); break;
    case 47: RemoveRegionAtCursor(view, TrackView_RegionList(view)); break;
    case 83: {
        tNKLIST* l = g_CurrentProject ? Project_GetTracks(g_CurrentProject) : nullptr;
        const int focus = TrackList_GetFocusTrack(view);
        // An out-of-range focus gives a null track, and the header command is still called with
        // it.
        tTRACK* t = l && focus >= 0 && focus < l->nCount ? static_cast<tTRACK**>(l->pItems)[focus] : nullptr;
        (void)TrackHeaderCommand(view, TLH_MAXIMISE, t, POINT{}, 0);
        break;
    }
    case 92:
        // A toggle: a selected trim edge is deselected, otherwise the nearest one is selected.
        if (TrackView_GetTrimEdge(view, nullptr) != 0)
            (void)TrackView_SelectTrimEdge(view, 0);
        else
            TrackView_SelectNearestTrimEdge(view);
        break;
    case 74: TrackView_SetSelection(view, view->loopStart, view->loopLength); break;
    case 75: TrackView_MarkIn(view); break;
    case 76: TrackView_MarkOut(view); break;
    case 77: SetCursorAt(view, view->loopStart); break;
    case 78: SetCursorAt(view, view->loopStart + view->loopLength); break;
    case 79: SetCursorAt(view, 0); break;
    // Without a project this goes to time 0.
    case 80: SetCursorAt(view, g_CurrentProject ? Project_GetLength(g_CurrentProject) : 0); break;
    case 81: (void)TrackList_ChangeAllTrackHeights(view, 0, 0); break;
    case 37: case 82: (void)TrackList_ChangeAllTrackHeights(view, -1, id == 82); break;
    case 36: case 85: (void)TrackList_ChangeAllTrackHeights(view, 1, id == 85); break;
    case 84: (void)TrackList_MinimizeAllTracks(view, 1); break;
    case 32: case 33: case 34: case 35: {
        const int focus = TrackList_GetFocusTrack(view);
        (void)TrackList_SetFocusTrack(view, focus + (id % 2 ? 1 : -1), id >= 34 ? 1 : 0, 1);
        break;
    }
    case 38: {
        const int last = SelectedEdge(view, true);
        tNKLIST* l = g_CurrentProject ? Project_GetTracks(g_CurrentProject) : nullptr;
        if (last >= 0 && l)
            (void)TrackList_MoveSelectedTracks(view, last + 1 < l->nCount ? last + 1 : -1);
        break;
    }
    case 39: {
        const int first = SelectedEdge(view, false);
        // Covers two cases at once: nothing selected (-1) and a selection that already starts at
        // the top (0).
        if (first > 0)
            (void)TrackList_MoveSelectedTracks(view, first - 1);
        break;
    }
    case 86: PostFrame(33007); break;
    case 87: PostFrame(33040); break;
    case 88: PostFrame(33007); PostFrame(33040); break;
    case 89: TrackView_SetRulerOriginAtCursor(view); break;
    case 90:
        // The flag alone repaints nothing, so the view is invalidated after the change.
        g_Prefs.showTakeNames = !g_Prefs.showTakeNames;
        (void)TrackView_InvalidateAll(view, 0);
        break;
    case 91: PostFrame(32600); break;
    case 93: case 94: (void)TrackView_SelectTrimEdge(view, id == 93 ? -1 : 1); break;
    case 95: case 96: Trim(view, id == 95 ? -1 : 1, false); break;
    case 97: case 98: Trim(view, id == 97 ? -1 : 1, true); break;
    default:
        // The ranges map by subtraction: 99 - 98 is marker 1 and 108 - 98 is 10, then 67 - 56 is
        // 11 and 72 - 56 is 16.
        if (id >= 99 && id <= 108)
            GoToMarkerNumber(view, static_cast<uint32_t>(id - 98));   // "01" to "10"
        else if (id >= 67 && id <= 72)
            GoToMarkerNumber(view, static_cast<uint32_t>(id - 56));   // "11" to "16"
        else if (id >= 57 && id <= 66) {
            // The timeline's own digit keys jump to marker n.
            (void)TrackView_FocusPane(view, nullptr);
            // Virtual-key codes of the digit keys equal their characters, so 57 sends '0' and 66
            // sends '9'. Sent straight to the window, the key is handled before this returns and
            // passes no accelerator table.
            SendMessageW(view->hwnd, WM_KEYDOWN, '0' + (id - 57), 0);
        }
        break;
    }
    return 0;
}
