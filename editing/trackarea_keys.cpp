// The keys of the main timeline's track area: keys looked up in the timeline's bindings and keyboard
// commands resolved by the frame turn into cursor moves, transport and shuttle, edits and commands.
#include "editing/marker_bar.h"
#include "editing/timeline_edits.h"

#include <math.h>

#include <algorithm>

#include "editing/editing.h"
#include "editing/event_menu.h"
#include "editing/main_timeline.h"
#include "editing/snap.h"
#include "editing/tools.h"
#include "framework/keymap.h"
#include "include/prefs.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/project.h"
#include "model/segments.h"
#include "model/track.h"
#include "nklist.h"
#include "preview/trimmer.h"
#include "resources/command_ids.h"
#include "timeline/displaylist.h"
#include "timeline/time_boxes.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "tracks/track_selection.h"
#include "tracks/bus_rows.h"
#include "tracks/header_sliders.h"
#include "tracks/tracks.h"
#include "transport/transport.h"

namespace {

// The pending-chord change bit of the change word.
constexpr uint32_t kChordChanged = 0x800000;

// Shuttle state of the process: the fine-step flag and the key that asks for fine steps while held.
struct tSHUTTLE {
    // Set by the first step taken with the fine key down and kept after the key is let go. It
    // clears when a step starts from rate 0, on a step with direction 0, or through
    // Shuttle_ResetFineStep.
    bool fine;
    // A virtual-key code for GetKeyState; 0 means no key asks for fine steps.
    int  fineKey;
};
// One state for the process, not one per view, which is why the functions that set it ignore their
// view argument.
tSHUTTLE s_Shuttle = {};

// Rows follow SpeedRow, columns the index given to TrackView_SetShuttleRate. The last rate of a
// row equals the kJogLimits entry of the same row, so the two tables must change together.
constexpr double kShuttleRates[3][7] = {
    {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0},
    {0.25, 0.5, 1.0, 1.5, 2.0, 3.0, 4.0},
    {0.5, 1.0, 1.5, 2.0, 4.0, 10.0, 20.0},
};
constexpr double kJogLimits[3] = {2.0, 4.0, 20.0};
// TrackView_ShuttleStep searches entries 0 to 4 and then takes the one after, so the last entry is
// reached but never passed. A longer ladder needs a new loop bound there.
constexpr double kShuttleLadder[6] = {1.0, 1.5, 2.0, 4.0, 10.0, 20.0};

// The "JKL / shuttle speed" row; settings past the last row use it.
int SpeedRow()
{
    // Negative settings use row 0, so the result can index the three-row tables directly.
    return std::clamp<int>(g_Prefs.jklShuttleSpeed, 0, 2);
}

bool RateDisplayDisabled(const tTRACKVIEW* view)
{
    // Also the null check for mainExt: CurrentRate and ApplyShuttleRate read it unchecked, so
    // their callers must leave first when this is true.
    return !view->mainExt || (view->mainExt->flags & TVX_NORATEDISPLAY);
}

// Both limits apply and the tighter one wins. In row 1 a rate of 10 becomes 4, and with a
// maximumScrubSpeed of 3 it becomes 3; a setting of 0 or less counts as 20. The sign, and so the
// direction, is kept.
double LimitRate(double rate)
{
    const double jog = kJogLimits[SpeedRow()];
    rate = std::clamp(rate, -jog, jog);
    const double most = g_Prefs.maximumScrubSpeed > 0 ? g_Prefs.maximumScrubSpeed : 20.0;
    return std::clamp(rate, -most, most);
}

// Plays through the view's transport when nothing plays and there is something to play, then runs at
// the rate and shows it.
void ApplyShuttleRate(tTRACKVIEW* view, double rate, bool start)
{
    // Set before the transport starts, so the flag is already in place when
    // TrackView_PlayTransport runs.
    view->state |= TVS_PLAYAUX;
    if (start && !(view->state & TVS_PLAYING)) {
        const int64_t length = view->project ? Project_GetLength(view->project) : TrackView_GetTimeExtent(view);
        // With nothing to play the transport is not started, yet the rate below is still set and
        // shown.
        if (length > 0)
            TrackView_PlayTransport(view, 0);
    }
    Transport_SetPlayRate(rate, 0);
    // Kept as the starting point of the next shuttle step, which CurrentRate reads back.
    view->mainExt->shuttleRate = rate;
    TrackList_SetRateDisplay(view, rate);
}

// The rate the shuttle steps from: 0 while nothing plays.
double CurrentRate(const tTRACKVIEW* view)
{
    // The stored rate can outlast playback, so the playing flag decides whether it still counts.
    return (view->state & TVS_PLAYING) ? view->mainExt->shuttleRate : 0.0;
}

// A view without a project falls back on its own time extent.
int64_t ProjectEnd(tTRACKVIEW* view)
{
    return view->project ? Project_GetLength(view->project) : TrackView_GetTimeExtent(view);
}

void CursorTo(tTRACKVIEW* view, int64_t time, bool extend)
{
    // A length of 0 asks for a plain cursor position; with extend the flag tells the selection
    // code to stretch what is there.
    TrackView_SetSelectionEx(view, time, 0, TVSEL_JUMP | (extend ? TVSEL_EXTEND : 0));
    TrackView_ScrollToCursor(view, 15);
}

// Null without a project, without mainExt, or when the focus index lies outside the track list, so
// each caller needs its own answer for null.
tTRACK* FocusedTrack(tTRACKVIEW* view)
{
    tNKLIST* tracks = view->project ? Project_GetTracks(view->project) : nullptr;
    const int focus = view->mainExt ? view->mainExt->focusTrack : -1;
    if (!tracks || focus < 0 || focus >= tracks->nCount)
        return nullptr;
    return static_cast<tTRACK**>(tracks->pItems)[focus];
}

// Answers 1 whatever the owner does with the command, so the key counts as used.
LRESULT ToOwner(tTRACKVIEW* view, int id)
{
    TrackView_SendCommandToOwner(view, id);
    return 1;
}

void PostToOwner(tTRACKVIEW* view, int id)
{
    // The owner frame is read as a pointer to an HWND, so what it points at must begin with its
    // window handle.
    const HWND owner = view->ownerFrame ? *static_cast<HWND*>(view->ownerFrame) : nullptr;
    // Posted, not sent: the command runs from the message queue after this key has been dealt
    // with, not in the middle of it.
    if (owner)
        PostMessageW(owner, WM_COMMAND, (WPARAM)(uint32_t)id, 0);
}

void Command(tTRACKVIEW* view, int id, tTRACK* track)
{
    // The target names just the track; the other index stays -1 and the last pointer null. It
    // lives on the stack, so it is valid only during the call. Without a track a null target is
    // passed instead.
    tTVHIT target = {track ? track->nListIndex : -1, track, -1, nullptr};
    TrackView_Command(view, view->panes[TVP_TRACKAREA], id, track ? &target : nullptr);
}

// Commands the owner's command routine carries out.
bool GoesToOwner(int id)
{
    switch (id) {
    case ID_INSERT_AUDIO_TRACK: case ID_INSERT_VIDEO_TRACK: case ID_OPTIONS_IGNORE_EVENT_GROUPING:
    case ID_EDIT_RIPPLE_ALL: case ID_EDIT_RIPPLE_ALL_AFFECTED: case ID_EDIT_RIPPLE_AFFECTED_TRACKS:
    case ID_EDIT_UNDO_ALL: case ID_EDIT_GROUP_SELECT_ALL: case ID_EDIT_GROUP_CREATE_NEW:
    case ID_EDIT_GROUP_REMOVE_FROM: case ID_EDIT_GROUP_CLEAR: case ID_TOOLS_RENDER_TO_NEW:
    case ID_TOOLS_PREVIEW_IN_PLAYER: case ID_TOOLS_PRERENDER_VIDEO: case ID_TOOLS_BUILD_RAM_PREVIEW:
    case ID_VIEW_AUDIO_BUS_TRACKS: case ID_VIEW_VIDEO_BUS_TRACK:
        return true;
    default:
        // Both ranges include their ends, so a new command id from 40300 to 40500 goes to the
        // owner unless TableCommand takes it earlier.
        return (id >= ID_TRACK_VIEW_EVENT_PITCH_CENT_UP && id <= ID_TRACK_VIEW_EVENT_PITCH_RESET)
               || (id >= 40300 && id <= 40500);
    }
}

// Commands of the view's own command handler on the track area.
bool GoesToView(int id)
{
    switch (id) {
    case ID_EDIT_CROP: case ID_EDIT_PASTE_REPEAT: case 32188: case ID_EDIT_TAKE_NEXT_TAKE:
    case ID_EDIT_TAKE_PREVIOUS_TAKE: case ID_EDIT_GROUP_COPY_ALL: case ID_EDIT_TOOL_NORMAL: case 32179:
    case 32180: case 32181: case ID_EDIT_TOOL_NEXT: case ID_EDIT_TOOL_PREV: case ID_EDIT_SELECT_IN_MEDIA_POOL:
    case ID_EDIT_OPEN_IN_TRIMMER: case ID_EDIT_SELECT_EVENT_START: case ID_EDIT_SELECT_EVENT_END:
    case ID_EDIT_GROUP_DELETE_ALL: case ID_EDIT_GROUP_CUT_ALL:
        return true;
    default:
        return false;
    }
}

// The envelope commands: the kind, and whether the command hides (a view command) or inserts.
bool EnvelopeCommand(int id, int* insertId)
{
    // insertId receives the insert command's id for both sorts of command. The caller tells them
    // apart by comparing: different from id means a view command, equal means an insert command.
    // It is left untouched when the result is false.
    switch (id) {
    case ID_VIEW_ENVELOPE_TRACK_VOLUME: *insertId = ID_INSERT_ENVELOPE_TRACK_VOLUME; return true;
    case ID_VIEW_ENVELOPE_TRACK_PAN: *insertId = ID_INSERT_ENVELOPE_TRACK_PAN; return true;
    case ID_VIEW_AUDIO_ENVELOPES_MUTE: *insertId = ID_INSERT_AUDIO_ENVELOPES_MUTE; return true;
    case ID_VIEW_VIDEO_ENVELOPES_MUTE: *insertId = ID_INSERT_VIDEO_ENVELOPES_MUTE; return true;
    case ID_INSERT_ENVELOPE_TRACK_VOLUME: case ID_INSERT_ENVELOPE_TRACK_PAN: case ID_INSERT_AUDIO_ENVELOPES_MUTE:
    case ID_INSERT_VIDEO_ENVELOPES_MUTE: *insertId = id; return true;
    default: return false;
    }
}

// The commands that run whatever the mouse is doing; -1 when the command is not one of them.
LRESULT AnyModeCommand(tTRACKVIEW* view, int command, bool shift, int key)
{
    switch (command) {
    case ID_TRANSPORT_PLAY: case ID_TRANSPORT_STOP: case ID_TRANSPORT_PAUSE: case ID_TRANSPORT_REWIND:
    case ID_TRANSPORT_STEP_BACK: case ID_TRANSPORT_STEP_FORWARD: case ID_TRANSPORT_FASTFORWARD:
    case ID_TRANSPORT_PLAY_FROM_START: case ID_TRANSPORT_LOOP_PLAYBACK: case ID_TRANSPORT_PLAY_IN_REVERSE:
        // The transport commands are queued for the owner, not run here.
        PostToOwner(view, command);
        return 1;
    case ID_TRANSPORT_PLAY_TOGGLE: case ID_TRANSPORT_TOGGLE_PLAY_FROM_START:
        // Stopping is tried first, and play starts only when TrackView_StopTransport returns 0;
        // that makes one key a toggle. Shift on the plain toggle passes the same argument as the
        // play-from-start command.
        if (!TrackView_StopTransport(view, g_Prefs.spacebarPlayPause ? 1 : 0))
            TrackView_PlayTransport(view, command == ID_TRANSPORT_TOGGLE_PLAY_FROM_START ? 1 : shift ? 1 : 0);
        return 1;
    case ID_TRANSPORT_SCRUB_LEFT: case ID_TRANSPORT_SCRUB_RIGHT:
        TrackView_ShuttleStep(view, command == ID_TRANSPORT_SCRUB_LEFT ? -1 : 1);
        return 1;
    case ID_TRANSPORT_SCRUB_PAUSE:
        // Remembers the key that paused, so that holding it while stepping gives quarter steps in
        // TrackView_ShuttleStep. A command already resolved by the frame comes with key 0, which
        // leaves no fine key.
        Shuttle_SetModifierKey(view, key);
        TrackView_TransportStopKeep(view);
        return 1;
    case ID_TRACKVIEW_SELECT_LOOP:
        TrackView_SetSelectionEx(view, view->loopStart, view->loopLength, TVSEL_JUMP);
        return 1;
    case ID_TRACKVIEW_MARK_IN:
        TrackView_MarkIn(view);
        return 1;
    case ID_TRACKVIEW_MARK_OUT:
        TrackView_MarkOut(view);
        return 1;
    case ID_OPTIONS_AUTO_CROSSFADE: case ID_OPTIONS_DO_AUTO_RIPPLE: case ID_OPTIONS_QUANTIZE_TO_FRAMES:
    case ID_OPTIONS_ENABLE_SNAPPING: case ID_OPTIONS_SNAP_TO_GRID: case ID_OPTIONS_SNAP_TO_MARKERS:
        // Option switches belong to the owner, and being in this routine they work even during a
        // mouse drag.
        return ToOwner(view, command);
    default:
        // Must be negative, because the caller takes 0 and above as an answer.
        return -1;
    }
}

} // namespace

// Handles the pixel, frame, grid and loop-edge steps. An id inside the range that no case names
// gives false, so TableCommand goes on to try it.
bool TrackView_CursorStepCommand(tTRACKVIEW* view, int command, bool shift)
{
    // The + 1 lets in the odd, extending partner of the last pair.
    if (command < ID_CURSORTO_LEFT_BY_PIXEL || command > ID_CURSORTO_LOOP_END + 1)
        return false;
    const bool extend = shift || (command & 1);
    // Clearing the low bit folds a pair into its even id, so the plain command of each pair has to
    // be even.
    const int base = command & ~1;
    switch (base) {
    case ID_CURSORTO_LEFT_BY_PIXEL: case ID_CURSORTO_RIGHT_BY_PIXEL:
        TrackView_StepCursor(view, base == ID_CURSORTO_LEFT_BY_PIXEL ? -1 : 1, extend, 0);
        return true;
    case ID_CURSORTO_LEFT_BY_FRAME: case ID_CURSORTO_RIGHT_BY_FRAME:
        // The last argument picks the unit: 1 for frames here, 0 for pixels above.
        TrackView_StepCursor(view, base == ID_CURSORTO_LEFT_BY_FRAME ? -1 : 1, extend, 1);
        return true;
    case ID_CURSORTO_LEFT_BY_GRID: case ID_CURSORTO_RIGHT_BY_GRID:
        (void)TrackView_NudgeCursor(view, base == ID_CURSORTO_LEFT_BY_GRID ? -100 : 100, extend, 1);
        return true;
    case ID_CURSORTO_LOOP_HOME: case ID_CURSORTO_LOOP_END:
        TrackView_CursorToEdge(view, base == ID_CURSORTO_LOOP_HOME ? -1 : 1, extend, 0);
        return true;
    default:
        return false;
    }
}

namespace {

// The command table (no mouse mode running); 0 for a command it does not know.
LRESULT TableCommand(tTRACKVIEW* view, int command, bool shift, bool ctrl, bool alt, bool repeat, int count)
{
    // May be null; the cases that message the window test it and still answer 1.
    const HWND w = view->hwnd;
    // Of a pair the odd id extends the selection as Shift does.
    const bool extend = shift || (command >= 30100 && command <= 30141 && (command & 1));
    // Cases for paired commands switch on the even id: 30117 gives base 30116 with extend on. Ids
    // outside 30100 to 30141 pass unchanged, so their low bit means nothing here.
    const int base = command >= 30100 && command <= 30141 ? command & ~1 : command;
    // Gets the raw command, since it works out the pair and the extend bit itself.
    if (TrackView_CursorStepCommand(view, command, shift))
        return 1;
    switch (base) {
    case ID_TRACKVIEW_FOCUS_TO_NEXT: case ID_TRACKVIEW_FOCUS_TO_PREV:
        // Shift turns "next" into "previous"; "previous" stays as it is with or without Shift.
        BusTrack_CycleFocus(view, command == ID_TRACKVIEW_FOCUS_TO_NEXT && !shift);
        return 1;
    case ID_CURSORTO_HOME:
        CursorTo(view, 0, extend);
        return 1;
    case ID_CURSORTO_END:
        CursorTo(view, ProjectEnd(view), extend);
        return 1;
    case ID_CURSORTO_MARKER_FIRST: case ID_CURSORTO_MARKER_FIRST + 1: case ID_CURSORTO_MARKER_FIRST + 2:
    case ID_CURSORTO_MARKER_FIRST + 3: case ID_CURSORTO_MARKER_FIRST + 4: case ID_CURSORTO_MARKER_FIRST + 5:
    case ID_CURSORTO_MARKER_FIRST + 6: case ID_CURSORTO_MARKER_FIRST + 7: case ID_CURSORTO_MARKER_FIRST + 8:
    case ID_CURSORTO_MARKER_LAST: {
        // The 0 key goes to marker 10.
        const int digit = command - ID_CURSORTO_MARKER_FIRST;
        MarkerBar_GoToNumber(view, digit == 0 ? 10 : static_cast<uint32_t>(digit), shift);
        return 1;
    }
    case ID_CURSORTO_LEFT_BY_MARKER: case ID_CURSORTO_RIGHT_BY_MARKER: {
        bool found = false;
        // found stays false when there is no marker on that side, and the cursor then keeps its
        // place.
        const int64_t t = TrackView_NextMarkerTime(view, view->cursor, base == ID_CURSORTO_LEFT_BY_MARKER ? -1 : 1, &found);
        if (found)
            CursorTo(view, t, extend);
        return 1;
    }
    case ID_CURSORTO_LEFT_BY_EDIT: case ID_CURSORTO_RIGHT_BY_EDIT: {
        // Without a focused track the index is -1, for which TrackView_SegmentBoundary answers 0
        // to the left and the project's end to the right.
        tTRACK* track = FocusedTrack(view);
        CursorTo(view, TrackView_SegmentBoundary(view, track ? track->nListIndex : -1, view->cursor,
                                                 base == ID_CURSORTO_LEFT_BY_EDIT ? -1 : 1), extend);
        return 1;
    }
    case ID_CURSORTO_CENTER:
        TrackView_CenterOnCursor(view);
        return 1;
    case ID_TRACKVIEW_SWAP_CURSOR:
        TrackView_SwapSelectionEnds(view);
        return 1;
    case ID_TRACKVIEW_MIN_TRACK_HEIGHT: case ID_TRACKVIEW_MAX_TRACK_HEIGHT:
        TrackList_MinimizeAllTracks(view, command == ID_TRACKVIEW_MIN_TRACK_HEIGHT ? 1 : 0);
        // Posted so that the scroll to the focused track comes after this command has finished
        // changing the heights.
        if (w)
            PostMessageW(w, WM_COMMAND, ID_TRACKVIEW_SCROLL_TO_FOCUS_TRACK, 0);
        return 1;
    case ID_TRACKVIEW_DEFAULT_TRACK_HEIGHT:
        TrackList_ChangeAllTrackHeights(view, 0, 0);
        return 1;
    case ID_TRACKVIEW_LESS_TRACK_HEIGHT: case ID_TRACKVIEW_LESS_TRACK_HEIGHT_BY1:
    case ID_TRACKVIEW_MORE_TRACK_HEIGHT: case ID_TRACKVIEW_MORE_TRACK_HEIGHT_BY1:
        // The comparison relies on both "more" ids being at or above
        // ID_TRACKVIEW_MORE_TRACK_HEIGHT and both "less" ids below it. The last argument marks the
        // BY1 variants.
        TrackList_ChangeAllTrackHeights(view, command >= ID_TRACKVIEW_MORE_TRACK_HEIGHT ? 1 : -1,
                                        command == ID_TRACKVIEW_LESS_TRACK_HEIGHT_BY1
                                            || command == ID_TRACKVIEW_MORE_TRACK_HEIGHT_BY1);
        return 1;
    case ID_NUDGE_LEFT_PIXELS: case ID_NUDGE_RIGHT_PIXELS: case ID_NUDGE_LEFT_FRAMES: case ID_NUDGE_RIGHT_FRAMES:
        TrackView_NudgeSelectedEvents(view, command == ID_NUDGE_LEFT_PIXELS || command == ID_NUDGE_LEFT_FRAMES ? -1 : 1,
                                      command == ID_NUDGE_LEFT_FRAMES || command == ID_NUDGE_RIGHT_FRAMES ? 2 : 0);
        return 1;
    case ID_NUDGE_DOWN: case ID_NUDGE_UP:
        if (view->selectedEvents && view->selectedEvents->nCount > 0) {
            // The selection is copied into a vector, so the move works on a fixed set of events
            // even if the view's list changes meanwhile.
            tEVENT* const* items = static_cast<tEVENT* const*>(view->selectedEvents->pItems);
            EventMove_NudgeTracks(view, std::vector<tEVENT*>(items, items + view->selectedEvents->nCount),
                                  command == ID_NUDGE_DOWN ? 1 : -1);
        }
        return 1;
    case ID_TRANSPORT_RECORD: case ID_TRANSPORT_SET_PATH_AND_RECORD:
        // Alt arms the focused track instead; arming from the keyboard is not built.
        if (!alt)
            TrackView_TransportRecord(view, 0);
        return 1;
    case ID_TRANSPORT_CURSOR_PREVIEW:
        // Does nothing while recording, though the key is still used up. A length of 0 or less is
        // replaced by 20000000.
        if (!Transport_IsRecording())
            TrackView_CursorPreview(view, g_Prefs.cursorPreviewLength > 0 ? g_Prefs.cursorPreviewLength : 20000000);
        return 1;
    case ID_SHUTTLE_STOP:
        TrackView_TransportStopKeep(view);
        return 1;
    case ID_SHUTTLE_JOG_REVERSE: case ID_SHUTTLE_JOG_FORWARD:
        // A WM_KEYDOWN carries no count to this point, so 0 becomes a single step.
        TrackView_NudgeOrShuttle(view, count > 0 ? count : 1, command == ID_SHUTTLE_JOG_REVERSE, ctrl, alt, shift,
                                 g_Prefs.quantizeToFrames ? 1 : 0);
        return 1;
    case ID_TOOLS_AUDIO_OPEN_IN_AUDIO_EDITOR: case 32066:
        if (w)
            SendMessageW(w, WM_COMMAND, (WPARAM)(uint32_t)command, 0);
        return 1;
    case ID_TRACKVIEW_REFRESH: case ID_VIEW_REBUILD_AUDIO_PEAKS:
        // Shift with refresh passes the same flag as the command that rebuilds the peaks.
        TrackView_ClampToProject(view, command == ID_VIEW_REBUILD_AUDIO_PEAKS || shift ? 1 : 0);
        if (view->project)
            Project_UpdateLength(view->project, 0, 1);
        return 1;
    case ID_EDIT_UNDO: case ID_EDIT_REDO:
        // A wParam of 1 means redo, so Shift with undo redoes.
        if (w)
            SendMessageW(w, WM_UNDO, command == ID_EDIT_REDO || shift ? 1 : 0, 0);
        return 1;
    case ID_EDIT_CUT: case ID_EDIT_COPY: case ID_EDIT_PASTE: case ID_EDIT_DELETE:
        if (w)
            SendMessageW(w, command == ID_EDIT_CUT ? WM_CUT : command == ID_EDIT_COPY ? WM_COPY
                            : command == ID_EDIT_PASTE ? WM_PASTE : WM_CLEAR, 0, 0);
        return 1;
    case ID_EDIT_SELECT_ALL: case ID_EDIT_SELECT_NONE:
        // A wParam of 1 selects nothing and 0 selects all; Shift turns the first command into the
        // second.
        if (w)
            SendMessageW(w, TVM_SELECTALL, command == ID_EDIT_SELECT_NONE || shift ? 1 : 0, 0);
        return 1;
    case ID_EDIT_PASTE_INSERT:
        if (w)
            SendMessageW(w, TVM_PASTESPECIAL, 0, 0);
        return 1;
    case ID_EDIT_SPLIT:
        // Auto-repeat is ignored, otherwise a held key would keep on splitting. The repeats still
        // answer 1 so that nothing else acts on them.
        if (!repeat)
            Command(view, command, nullptr);
        return 1;
    case ID_TRACK_TOGGLE_MUTE: case ID_TRACK_TOGGLE_SOLO: case ID_TRACK_TOGGLE_MUTE_EXCLUSIVE:
    case ID_TRACK_TOGGLE_SOLO_EXCLUSIVE: case ID_TRACK_TOGGLE_NONAUTOMATED_MUTE:
        if (tTRACK* track = FocusedTrack(view))
            Command(view, command, track);
        return 1;
    case ID_EDIT_SELECTION_START: case ID_EDIT_SELECTION_END: case ID_EDIT_SELECTION_LENGTH:
        // Gives 1, 2 or 3 for start, end or length, so the three ids must stay consecutive and in
        // that order.
        TrackView_EditTimeBox(view, command - ID_EDIT_SELECTION_START + 1);
        return 1;
    case ID_INSERT_MARKER: case ID_INSERT_REGION: case ID_INSERT_AUDIO_CD_TRACK_REGION:
    case ID_INSERT_AUDIO_CD_TRACK_INDEX: case ID_INSERT_COMMAND:
        // A held key inserts once.
        if (!repeat && !(g_AppFlags & APPF_RECORDING))
            (void)MarkerBar_Command(view, command, nullptr);
        return 1;
    case ID_TRIMMER_ADD_FROM_CURSOR: case ID_TRIMMER_ADD_UP_TO_CURSOR:
        (void)Trimmer_Command(command, 0);
        return 1;
    default:
        break;
    }
    // The answer goes back as it is: an id in these ranges that TrackList_KeyCommand refuses ends
    // here with 0 and is not tried against the tests below.
    if ((command >= ID_TRACKVIEW_TRACK_CURSOR_UP && command <= ID_TRACKVIEW_TRACK_CURSOR_DOWN + 1)
        || (command >= ID_TRACKVIEW_TRACK_VOLUME_DOWN && command <= ID_TRACKVIEW_TRACK_PAN_RIGHT))
        return TrackList_KeyCommand(view, command, shift, count);
    if (GoesToOwner(command))
        return ToOwner(view, command);
    if (GoesToView(command)) {
        Command(view, command, nullptr);
        return 1;
    }
    int insertId = 0;
    if (EnvelopeCommand(command, &insertId)) {
        // The view commands show or hide a kind on every track; the insert commands put it on or take
        // it off the focused track.
        if (insertId != command)
            Command(view, command, nullptr);
        else if (tTRACK* track = FocusedTrack(view))
            Command(view, command, track);
        TrackView_InvalidateParts(view, TVPART_MARKERBARS);
        return 1;
    }
    // Tells TrackView_TrackAreaMessage that the key was not used, so it is not noted as a command.
    return 0;
}

} // namespace

void TrackView_ScrollToFocusTrack(tTRACKVIEW* view)
{
    const int index = view && view->mainExt ? view->mainExt->focusTrack : -1;
    if (index < 0)
        return;
    // Above the visible rows one jump is enough: the focused row becomes the first one.
    if (index < view->firstRow) {
        TrackView_SetVerticalRange(view, index * TV_ROW_UNIT, view->verticalSpan, 0);
        return;
    }
    // Rows scroll up one at a time until the focused row's bottom is in the track area.
    const tTVPANE* area = view->panes[TVP_TRACKAREA];
    // In the worst case the loop ends with the focused row as the first visible one. From first
    // row 2 to index 5 it can move to 3, 4 and 5.
    for (int first = view->firstRow; first < index; ++first) {
        // Each scroll moves the rows, so the layout is brought up to date before the row's
        // position is read again.
        TrackView_UpdateTrackLayout(view);
        const tTRACKROW* row = TrackView_GetTrackRow(view, index);
        // A row with no height has fullBottom equal to top and does not count as in view, so
        // scrolling continues; a missing row ends the loop.
        if (!row || (row->fullBottom > row->top && row->fullBottom <= area->rect.bottom))
            break;
        TrackView_SetVerticalRange(view, (first + 1) * TV_ROW_UNIT, view->verticalSpan, 0);
    }
}

// 0 means the command is not one of these. A command it knows answers 1 even when there are no
// tracks or no focused one.
int TrackList_KeyCommand(tTRACKVIEW* view, int command, int shift, int)
{
    tNKLIST* tracks = view && view->project ? Project_GetTracks(view->project) : nullptr;
    // Volume and pan steps of the focused track (and the selected ones with it); Shift moves the
    // second slider with the volume keys.
    if (command >= ID_TRACKVIEW_TRACK_VOLUME_DOWN && command <= ID_TRACKVIEW_TRACK_PAN_RIGHT) {
        const int focus = view->mainExt ? view->mainExt->focusTrack : -1;
        if (!tracks || focus < 0 || focus >= tracks->nCount)
            return 1;
        const int step = command - ID_TRACKVIEW_TRACK_VOLUME_DOWN;   // down, up, left, right
        // The four ids must be consecutive: 2 and 3 pick the second slider, and the low bit gives
        // the direction. Pan right is step 3, so second slider and +1; volume down with Shift is
        // step 0, so second slider and -1.
        const int second = step >= 2 || shift;
        TrackList_StepSlider(view, static_cast<tTRACK**>(tracks->pItems)[focus], second, (step & 1) ? 1 : -1);
        return 1;
    }
    const bool digit = command >= ID_TRACKVIEW_TRACK_CURSOR_TO_FIRST && command <= ID_TRACKVIEW_TRACK_CURSOR_TO_LAST;
    const bool move = command >= ID_TRACKVIEW_TRACK_CURSOR_UP && command <= ID_TRACKVIEW_TRACK_CURSOR_PAGE_DOWN + 1;
    if (!digit && !move)
        return 0;
    const int n = tracks ? tracks->nCount : 0;
    if (n == 0)
        return 1;
    // A missing focus of -1 counts as track 0, so the first "down" then lands on index 1. It also
    // keeps the focus valid when it lies past the end of the list.
    const int focus = std::clamp(view->mainExt ? view->mainExt->focusTrack : 0, 0, n - 1);
    // A page is the number of rows the track area shows.
    int page = 0;
    const tTVPANE* area = view->panes[TVP_TRACKAREA];
    for (int i = 0; i < n; ++i) {
        const tTRACKROW* row = TrackView_GetTrackRow(view, i);
        // Rows partly in view count too; rows without height do not.
        if (row && row->fullBottom > row->top && row->fullBottom > area->rect.top && row->top < area->rect.bottom)
            ++page;
    }
    // At least one, so a page key moves even when no row is in view.
    page = std::max(page, 1);
    int target = focus;
    bool extend = shift != 0;
    if (digit) {
        // 1 to 9 the first nine tracks, 0 the tenth.
        const int d = command - ID_TRACKVIEW_TRACK_CURSOR_TO_FIRST;
        target = d == 0 ? 9 : d - 1;
        // A digit past the last track does nothing, whereas the moves below stop at the first or
        // last track.
        if (target >= n)
            return 1;
    } else {
        extend = extend || (command & 1);
        switch (command & ~1) {
        case ID_TRACKVIEW_TRACK_CURSOR_UP: target = focus - 1; break;
        case ID_TRACKVIEW_TRACK_CURSOR_DOWN: target = focus + 1; break;
        case ID_TRACKVIEW_TRACK_CURSOR_HOME: target = 0; break;
        case ID_TRACKVIEW_TRACK_CURSOR_END: target = n - 1; break;
        case ID_TRACKVIEW_TRACK_CURSOR_PAGE_UP: target = focus - page; break;
        default: target = focus + page; break;
        }
        // With 10 tracks, focus 8 and a page of 5, page down aims at 13 and stops at 9.
        target = std::clamp(target, 0, n - 1);
    }
    // The focused track alone becomes selected, or with Shift the tracks from the anchor (where the
    // last click or plain move left it) to it.
    TrackList_SetFocusTrack(view, target, extend ? TLFOCUS_RANGE : TLFOCUS_EXCLUSIVE, 0);
    // Reads the focus from mainExt, so it has to follow the call that sets it.
    TrackView_ScrollToFocusTrack(view);
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
    TrackView_InvalidateParts(view, TVPART_ALL);
    return 1;
}

// One step faster in the given direction, or a turn to the other one. It starts playback when
// nothing plays; direction 0 only ends fine stepping.
void TrackView_ShuttleStep(tTRACKVIEW* view, int direction)
{
    if (!view || RateDisplayDisabled(view))
        return;
    double rate = CurrentRate(view);
    // A shuttle started from standstill begins on the ladder again unless the fine key is down.
    if (rate == 0)
        s_Shuttle.fine = false;
    if (direction == 0) {
        s_Shuttle.fine = false;
        return;
    }
    const double d = direction < 0 ? -1.0 : 1.0;
    if ((s_Shuttle.fineKey && GetKeyState(s_Shuttle.fineKey) < 0) || s_Shuttle.fine) {
        s_Shuttle.fine = true;
        // Quarter steps pass over 0, which would be a standstill: from 0.25 a step left gives 0
        // and then -0.25. Quarters are exact in a double, so the test against 0 holds for such
        // rates.
        rate += d * 0.25;
        if (rate == 0)
            rate += d * 0.25;
    } else if (rate * d > 0) {
        // The next step of the ladder above the largest step not past the rate.
        int below = 0;
        for (int i = 0; i <= 4; ++i)
            if (kShuttleLadder[i] <= fabs(rate))
                below = i;
        // Forward at 3.0 the largest step not past it is 2.0, so the rate becomes 4.0. At 20 the
        // loop ends on 10 and the result stays 20.
        rate = kShuttleLadder[below + 1] * d;
    } else {
        // From standstill, or against the present direction, the ladder restarts at 1: playing at
        // 4.0, a step left gives -1.0 at once.
        rate = d;
    }
    // The ladder reaches 20 for every speed row, so the row's limit is applied here: in row 0,
    // going on from 2.0 gives 4.0, cut back to 2.0.
    ApplyShuttleRate(view, LimitRate(rate), true);
}

// Picks a rate directly, whatever runs at present, and starts playback if needed. In row 1, index
// 2 with reverse gives -1.0. Fine stepping is left as it was.
void TrackView_SetShuttleRate(tTRACKVIEW* view, int index, int reverse)
{
    if (!view || RateDisplayDisabled(view))
        return;
    // The step keys past the seventh rate of a row give its fastest.
    const double rate = kShuttleRates[SpeedRow()][std::clamp(index, 0, 6)];
    ApplyShuttleRate(view, reverse ? -rate : rate, true);
}

void Shuttle_SetModifierKey(tTRACKVIEW*, int key)
{
    s_Shuttle.fineKey = key;
}

void Shuttle_ResetFineStep(tTRACKVIEW*)
{
    // The next step uses the ladder again, unless the fine key is still down.
    s_Shuttle.fine = false;
}

void TrackView_TransportStopKeep(tTRACKVIEW* view)
{
    // Passes the same argument as the play toggle does when spacebarPlayPause is on.
    TrackView_StopTransport(view, 1);
}

void TrackView_CursorPreview(tTRACKVIEW* view, int64_t duration)
{
    // When the transport was running, this call only stops it, so the preview key works as a
    // toggle.
    if (!view || TrackView_StopTransport(view, 0))
        return;
    const int64_t cursor = view->cursor;
    // Half the length lies on each side of the cursor. With 20000000 and the cursor at 4000000 the
    // range, before rounding to frames, runs from 0 to 14000000: the part before the start is
    // dropped, not moved to the end.
    const int64_t from = std::max<int64_t>(0, TrackView_QuantizeToFrames(view, cursor - duration / 2));
    const int64_t to = TrackView_QuantizeToFrames(view, cursor + duration / 2);
    TrackView_SetSelectionEx(view, from, to - from, TVSEL_JUMP);
    // The position was read before the selection moved the cursor, and it is stored before
    // playback starts.
    view->afterPlayCursor = cursor;
    TrackView_PlayTransport(view, 0);
}

// Finds the nth segment start after (n > 0) or before (n < 0) the time; segment ends are not
// looked at. Results stay between 0 and the project's end, which also serve when the starts run
// out.
int64_t TrackView_SegmentBoundary(tTRACKVIEW* view, int trackIndex, int64_t time, int n)
{
    const int64_t length = ProjectEnd(view);
    tNKLIST* tracks = view->project ? Project_GetTracks(view->project) : nullptr;
    const tTRACK* track = tracks && trackIndex >= 0 && trackIndex < tracks->nCount
                              ? static_cast<tTRACK**>(tracks->pItems)[trackIndex] : nullptr;
    const int count = track ? Track_GetSegmentCount(track) : 0;
    // Without a track or segments the answer is the project's end, or 0 when looking left.
    if (count <= 0)
        return n >= 0 ? length : 0;
    // A negative answer, for no segment found, starts the search at the first one.
    int at = std::max(Track_FindSegmentAt(track, time), 0);
    if (n > 0) {
        // A start one unit after the time counts as after it.
        while (at < count && Track_GetSegment(track, at)->nStart < time + 1)
            ++at;
        // The loop stops on the first later start, so n - 1 more are skipped. With starts 0, 100
        // and 250 and time 100, n = 1 gives 250 and n = 2 runs out and gives the project's end.
        at += n - 1;
        return at < count ? std::min(Track_GetSegment(track, at)->nStart, length) : length;
    }
    if (n < 0) {
        // A start within one unit before the time is skipped.
        while (at >= 0 && Track_GetSegment(track, at)->nStart >= time - 1)
            --at;
        // The mirror case: with the same starts and time 250, n = -1 gives 100 and n = -2 gives 0.
        at += n + 1;
        return at >= 0 ? std::max<int64_t>(Track_GetSegment(track, at)->nStart, 0) : 0;
    }
    return std::clamp<int64_t>(time, 0, length);
}

// Returns 0 for what it does not use. A key passes in turn through the key lookup, the bus rows,
// edge trimming, the commands allowed in any mouse mode and last the command table; the order
// decides who gets a key that several could use.
LRESULT TrackView_TrackAreaMessage(tTRACKVIEW* view, tTVPANE*, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // While a bus row holds the focus (its header focused in the track list), requests are the bus rows'.
    const bool busFocus = BusTrack_HasFocus(view) && view->focusPane == TVP_TRACKLIST;
    // Besides keys, this pane only passes messages on to a focused bus row.
    if (msg != TVQ_KEYCOMMAND && msg != WM_KEYDOWN)
        return busFocus ? BusTrack_Message(view, view->panes[TVP_BUSROWS], msg, wParam, lParam) : 0;
    int command = 0, shift = 0, ctrl = 0, alt = 0, repeat = 0, key = 0, count = 0;
    if (msg == WM_KEYDOWN) {
        key = (int)wParam;
        tKEYCHORD* chord = KeyMap_GetChord();
        uint32_t pending = 0;
        KeyMap_LookupKey(KeyMap_GetContextList(KEYCTX_TRACKVIEW), key, lParam, &pending, &command, &shift, &ctrl,
                         &alt, &repeat);
        // The key was the first part of a chord. The list and window are kept with it so that the
        // rest can be matched in the same context; no command runs yet.
        if (pending) {
            chord->pending = pending;
            chord->list = KeyMap_GetContextList(KEYCTX_TRACKVIEW);
            chord->window = view->hwnd;
            chord->toolWindow = view->mainExt ? view->mainExt->item : nullptr;
            App_OrChanges(&g_PendingChanges, kChordChanged);
            return 1;
        }
        // A key that gives no command is still used up here.
        if (command == 0)
            return 1;
    } else {
        // The low word is the command, bits 17 to 19 are Shift, Ctrl and Alt, and bit 30 of lParam
        // is the repeat flag, as in WM_KEYDOWN. key stays 0 on this path.
        command = LOWORD(wParam);
        shift = (wParam >> 17) & 1;
        ctrl = (wParam >> 18) & 1;
        alt = (wParam >> 19) & 1;
        repeat = (lParam >> 30) & 1;
        count = LOWORD(lParam);
    }
    if (busFocus) {
        tTVPANE* bus = view->panes[TVP_BUSROWS];
        LRESULT taken;
        // When the lookup gave back the key code itself, the raw message goes to the bus row.
        // Otherwise the command is packed in the layout unpacked above, with bit 16 set as well:
        // Shift and Alt together give a high word of 0x000B.
        if (msg == WM_KEYDOWN && command == key)
            taken = BusTrack_Message(view, bus, msg, wParam, lParam);
        else
            taken = BusTrack_Message(view, bus, TVQ_KEYCOMMAND,
                                     (WPARAM)(uint16_t)command | ((WPARAM)(shift << 1 | ctrl << 2 | alt << 3 | 1) << 16),
                                     msg == WM_KEYDOWN ? (repeat << 30) : lParam);
        // A 0 from the bus row lets the key go on to the track area.
        if (taken)
            return taken;
    }
    // With an event edge chosen, the nudge keys trim it; other commands leave the mode first.
    tEVENT* trimmed = nullptr;
    // Any nonzero edge means trim mode is on; the event is filled in by the same call.
    if (TrackView_GetTrimEdge(view, &trimmed) != 0) {
        switch (command) {
        case ID_EXIT_EVENT_TRIM_MODE:
            TrackView_SelectTrimEdge(view, 0);
            return 1;
        case ID_NUDGE_LEFT_PIXELS: case ID_NUDGE_RIGHT_PIXELS: case ID_NUDGE_LEFT_FRAMES: case ID_NUDGE_RIGHT_FRAMES:
            // During a mouse action the nudge keys neither trim nor fall through to moving events.
            if (view->mouseMode != 0)
                return 0;
            if (trimmed)
                TrackView_KeyboardTrim(view, trimmed, view->trimEdge,
                                       command == ID_NUDGE_LEFT_PIXELS || command == ID_NUDGE_LEFT_FRAMES ? -1 : 1,
                                       ctrl != 0, alt != 0,
                                       command == ID_NUDGE_LEFT_FRAMES || command == ID_NUDGE_RIGHT_FRAMES);
            return 1;
        case ID_EDIT_SELECT_EVENT_START: case ID_EDIT_SELECT_EVENT_END:
            TrackView_SelectTrimEdge(view, command == ID_EDIT_SELECT_EVENT_START ? -1 : 1);
            return 1;
        // The lookup can yield bare key codes, so pressing Ctrl or Alt for a modified trim arrives
        // here as a command of its own. These keys and the commands after them go on below without
        // ending trim mode.
        case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_NUMLOCK:
        case ID_TRANSPORT_CURSOR_PREVIEW: case ID_SHUTTLE_JOG_REVERSE: case ID_SHUTTLE_JOG_FORWARD:
        case ID_EDIT_RIPPLE_ALL: case ID_EDIT_RIPPLE_ALL_AFFECTED: case ID_EDIT_RIPPLE_AFFECTED_TRACKS:
            break;
        default:
            TrackView_SelectTrimEdge(view, 0);
            break;
        }
    }
    // Comes before the mouse mode test, so these commands also work during a drag.
    const LRESULT any = AnyModeCommand(view, command, shift != 0, key);
    if (any >= 0) {
        KeyMap_NoteCommand(command, KEYCMD_TIMELINE);
        return any;
    }
    // While a mouse action runs, the remaining commands are refused so that they cannot edit under
    // it.
    if (view->mouseMode != 0)
        return 0;
    const LRESULT taken = TableCommand(view, command, shift != 0, ctrl != 0, alt != 0, repeat != 0, count);
    // Only commands that were used are noted.
    if (taken)
        KeyMap_NoteCommand(command, KEYCMD_TIMELINE);
    return taken;
}
