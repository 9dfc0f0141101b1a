// The main command dispatcher: every menu item, toolbar button, global key and command-line command
// that no tool window handles itself arrives here, finds its handler in one table of commands and
// runs of commands, and a failure is reported once at the end.
#include "shell/dispatch.h"

#include <wchar.h>

#include "framework/helpers.h"
#include "framework/keymap.h"
#include "include/prefs.h"
#include "jobs.h"
#include "media/media_frame.h"
#include "mediapool/mediapool_wnd.h"
#include "mediapool/twain.h"
#include "model/model_frame.h"
#include "nkerror.h"
#include "render/publish.h"
#include "resources/command_ids.h"
#include "shell/capture_app.h"
#include "shell/about_box.h"
#include "shell/app_programs.h"
#include "shell/dispatch_unbuilt.h"
#include "shell/time_display.h"
#include "shell/toolbars.h"
#include "shell/track_commands.h"
#include "shell/file_commands.h"
#include "shell/frame_help.h"
#include "shell/layout.h"
#include "shell/keyboard_page.h"
#include "shell/preferences.h"
#include "shell/mainframe.h"
#include "shell/mainframe_dock.h"
#include "shell/mainframe_glue.h"
#include "shell/mainframe_services.h"
#include "shell/shell.h"

// The grid commands index this table with the id minus ID_OPTIONS_GRID_FIRST and no bounds check,
// so the run up to ID_OPTIONS_GRID_LAST must not span more than 17 ids and the entries must stay
// in id order. The first command stores 10000, the second 10000000. The value goes unchanged to
// both the preference and the view.
const int64_t g_GridSpacingTable[17] = {
    10000, 10000000, 600000000, 1, 1, 1, 0, -1, -2, -4, -5, -8, -9, -16, -17, -32, -33,
};

// Pairs a command with the preference it flips. MainFrame_OnCommand flips it before it looks for a
// handler, so the handlers of these commands read the new value and must not flip it themselves:
// two flips would cancel out.
const tPREFCOMMAND g_OptionToggles[10] = {
    {ID_OPTIONS_ENABLE_SNAPPING, 10192}, {ID_OPTIONS_SNAP_TO_GRID, 10062},
    {ID_OPTIONS_QUANTIZE_TO_FRAMES, 10528}, {ID_OPTIONS_SNAP_TO_MARKERS, 10193}, {ID_OPTIONS_METRONOME, 10350},
    {ID_OPTIONS_LOCK_ENVELOPES_TO_EVENTS, 10386}, {ID_OPTIONS_IGNORE_EVENT_GROUPING, 10366},
    {ID_OPTIONS_AUTO_CROSSFADE, 10025}, {ID_OPTIONS_QUICKFADE_AUDIO_EDITS, 10251},
    {ID_OPTIONS_DO_AUTO_RIPPLE, 10628},
};
// Ruler switches, flipped by the same early step as the options. Their handlers only refresh the
// track view, which relies on the preference having changed already.
const tPREFCOMMAND g_RulerToggles[3] = {{ID_VIEW_SHOW_VIDEO_RULER, 10094}, {ID_VIEW_SHOW_COMMAND_RULER, 10132},
                                        {ID_VIEW_SHOW_KEYFRAME_RULER, 10234}};

namespace {

// Takes the table by reference to an array, so its size comes from the type and an added row needs
// no count changed.
template <size_t N>
bool ToggleIn(const tPREFCOMMAND (&table)[N], int id)
{
    // The search stops at the first row with this id, so a command listed twice in one table would
    // still flip only its first preference.
    for (const tPREFCOMMAND& c : table) {
        if (c.id == id) {
            Frame_TogglePref(c.metric);
            // True says that the command was found in the table, not that the preference is now
            // on.
            return true;
        }
    }
    return false;
}

// Toggles the preference of a toggle command; false when the command is not one.
bool TogglePrefOf(int id)
{
    // The second table is searched only when the first has no match, so one command never flips a
    // preference from each.
    return ToggleIn(g_OptionToggles, id) || ToggleIn(g_RulerToggles, id);
}

// Preferences the dispatcher reads and sets (metric numbers).
enum : int {
    PREF_GRIDSPACING       = 10063,
    PREF_DOCKCOLLAPSED     = 10088,
    // The same number that ID_OPTIONS_IGNORE_EVENT_GROUPING flips through g_OptionToggles. The
    // ripple commands read it to choose their flags.
    PREF_DEFEATGROUPLOCK   = 10366,
    PREF_TRACKLISTMINIMIZED = 10531,
    PREF_AUTOHIDEDOCK      = 10620,
    PREF_EDGEFRAMES        = 10630,
    PREF_AUDIOBUSTRACKS    = 10665,
    PREF_SHOWMEDIAMARKERS  = 10684,
    PREF_VIDEOBUSTRACK     = 10706,
    PREF_SHOWTRACKENV      = 10098,
    PREF_SHOWEVENTENV      = 10023,
    // Also the number in the metronome's row of g_OptionToggles, so the metronome handler finds
    // the new state here.
    PREF_METRONOME         = 10350,
};

// Operation contexts of the error box.
enum : int {
    // Each table entry names one of these, and it reaches Frame_ErrorBox when the command fails.
    // CTX_OTHER is where a command starts before its entry is known.
    CTX_OTHER = 0, CTX_COMMANDLINE = 5, CTX_RENDER = 7, CTX_NEWPROJECT = 16, CTX_MTCSYNC = 18,
    CTX_MTCOUT = 19, CTX_CLOCKOUT = 20, CTX_OPEN = 22, CTX_SAVE = 23, CTX_TOOLBARS = 24, CTX_SCRIPTS = 46,
};

// GetKeyState sets the high bit of its SHORT while the key is down, which makes the value
// negative. It reflects the key as of the message being handled, not the live keyboard, so it fits
// the click or key that caused the command.
bool ShiftHeld()
{
    return GetKeyState(VK_SHIFT) < 0;
}

// Used by handlers that leave general state changed. It marks the application's own pending word,
// g_PendingChanges, and not the change word of a project.
void OrGeneral()
{
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
}

// Guards the commands that act on the timeline only while the user works in it.
bool TimelineHasFocus(tMAINFRAME* frame)
{
    return Dispatch_FocusIn(frame->timelineWindow);
}

// The Trimmer's window is looked up from its slot on every call, so no handle is kept here that
// could outlive the window.
bool TrimmerHasFocus(tMAINFRAME* frame)
{
    return Dispatch_FocusIn(Dispatch_SlotWindow(frame, SLOT_TRIMMER));
}

// The focused track's index in the high word with the command in the low word.
int FocusedTrackWord(int id, tTRACK** track)
{
    // The index and the track come from two separate calls, and the caller gets both: the index
    // packed in the return value, the track through the out parameter.
    int index = TrackList_GetFocusTrack(g_MainTrackView);
    *track = App_GetFocusTrack();
    // With index 2 and id 0x9C41 the result is 0x29C41. The mask keeps an id wider than 16 bits
    // from spilling into the index.
    return (index << 16) | (id & 0xFFFF);
}

// Writes the preference as well as the view, because the snapping and quantize handlers later hand
// the stored value to the view again. Setting only the view would lose the new spacing at the next
// such switch.
void SetGridSpacing(int64_t value)
{
    Frame_SetPref(PREF_GRIDSPACING, value);
    TrackView_SetGridSpacing(g_MainTrackView, value);
    // The Trimmer's view follows when the Trimmer exists.
}

// Asks for a repaint of the main track view and, when it exists, of the Trimmer. Used after
// changes that alter what both draw, such as snapping.
void InvalidateViews(tMAINFRAME* frame)
{
    TrackView_InvalidateAll(g_MainTrackView, 0);
    // The null check matters: InvalidateRect with a null window handle invalidates every window on
    // the screen instead of none.
    if (HWND trimmer = Dispatch_SlotWindow(frame, SLOT_TRIMMER))
        InvalidateRect(trimmer, nullptr, FALSE);
}

// The tool windows of the View menu: the show routine of each (frame, close flag).
NKRESULT ToggleToolWindow(tMAINFRAME* frame, int id, int close)
{
    // The show routines take the frame's window as their first argument, and the close flag goes
    // through to them unchanged. The mixer's takes one more argument, fixed at 1.
    HWND f = frame->hwnd;
    switch (id) {
    case ID_VIEW_EXPLORER: return ExplorerWnd_Show(f, close);
    case ID_VIEW_TRIMMER: return Trimmer_Show(f, close);
    case ID_VIEW_MIXER: return MixerWnd_Show(f, close, 1);
    case ID_VIEW_VIDEO_PREVIEW: return VideoPreview_Show(f, close);
    case ID_VIEW_MEDIA_POOL: return MediaPoolWnd_Show(f, close);
    case ID_VIEW_EDIT_DETAILS: return EditDetails_Show(f, close);
    case ID_VIEW_TRANSITIONS: return PlugInBrowser_ShowTransitions(f, close);
    case ID_VIEW_VIDEO_FX: return PlugInBrowser_ShowVideoFx(f, close);
    case ID_VIEW_MEDIA_GENERATORS: return PlugInBrowser_ShowGenerators(f, close);
    case ID_VIEW_PLUG_IN_MANAGER: return PlugInManager_Show(f, close);
    case ID_VIEW_VIDEO_SCOPES: return Scopes_Show(f, close);
    case ID_VIEW_SURROUND_PANNER: return SurroundPanner_Show(f, close);
    case ID_VIEW_AUDIO_PLUGINS: return AudioPluginWnd_Show(f, close);
    // An id inside the tool window run but without a case is not an error. NK_S_FALSE is a success
    // code, so nothing is reported for it.
    default: return NK_S_FALSE;
    }
}

} // namespace

// Opens a tool window for callers outside the dispatcher. It passes a close flag of 0, as the
// dispatcher does for any kind other than a menu command, and hands the result back instead of
// showing an error box.
NKRESULT Dispatch_OpenToolWindow(tMAINFRAME* frame, int command)
{
    // The range check keeps other commands out. An id that passes it but has no case in
    // ToggleToolWindow still returns NK_S_FALSE.
    if (!frame || command < ID_VIEW_TOOLWINDOW_FIRST || command > ID_VIEW_TOOLWINDOW_LAST)
        return NK_E_INVALIDARG;
    const NKRESULT hr = ToggleToolWindow(frame, command, 0);
    // Clears whatever the show routine recorded, so the returned code is the only trace of a
    // failure and no later report picks up the stale one.
    NkErrorHandler_SetLastError(0);
    return hr;
}

namespace {

// Cut, copy, paste and delete go to whichever window has the focus, so the same commands serve a
// text box and the timeline, each through its own handling of the standard messages.
void SendToFocus(UINT msg)
{
    // GetFocus sees only windows of the calling thread and returns null when none of them has the
    // focus. The command then does nothing.
    if (HWND focus = GetFocus())
        SendMessageW(focus, msg, 0, 0);
}

// What a command's handler works with, and what it leaves for the report at the end.
struct tCOMMAND {
    tMAINFRAME* frame;
    int id;
    // One of the CMDKIND values, which tells a menu choice from a key going down, repeating or
    // coming up. The tool window, cursor nudge and undo handlers depend on it.
    int kind;
    // The current project as it was when the command began. A handler that opens or creates a
    // project may make another one current, and this pointer does not follow.
    tPROJECT* project;
    tTRACKVIEW* view;
    HWND hwnd;
    // Starts as NK_S_FALSE. A handler that cannot fail, or that finds nothing to do, leaves it
    // alone, and only a failure code stored here counts as the command's own failure.
    NKRESULT result;
    // Preset from the table entry, and a handler may replace it while it runs, as the render
    // command does.
    int context;
    // Extra text for the error box, or null. It is not owned, so it has to point at something that
    // outlives the handler.
    const wchar_t* detail;
    // Held in the command itself and not in the script handler's frame, because detail points here
    // and is read after the handler has returned.
    wchar_t scriptPath[MAX_PATH];
};

using PFNCOMMAND = void (*)(tCOMMAND& c);

// One command or a run of them (first to last), the error box's context of its failures, and its
// handler. No two entries share a command.
struct tCOMMANDENTRY {
    // Both ends belong to the run, and a single command has first equal to last.
    int first;
    int last;
    int context;
    // A plain function pointer, so a handler written in place must be a lambda without captures.
    // Everything it needs comes through tCOMMAND.
    PFNCOMMAND handler;
};

// For the envelope inserts, which act on one track. The focused track's index travels in the high
// word of the command and the track itself as the second argument.
void ForwardFocusedTrack(tCOMMAND& c)
{
    tTRACK* track;
    int word = FocusedTrackWord(c.id, &track);
    TrackView_ForwardCommand(word, track);
}

// Passes the command without a track. This works whether or not the timeline has the focus, unlike
// SendToTimelineWhenFocused.
void ForwardToTimeline(tCOMMAND& c)
{
    TrackView_ForwardCommand(c.id, nullptr);
}

// Takes the id separately from c.id because a command may be sent on as another:
// ID_EDIT_LOCK_EVENTS arrives at the timeline as ID_EDIT_EVENT_LOCK. Without the focus nothing is
// sent and nothing is reported.
void SendToTimelineWhenFocused(tCOMMAND& c, int id)
{
    if (TimelineHasFocus(c.frame))
        SendMessageW(c.frame->timelineWindow, WM_COMMAND, static_cast<WPARAM>(id), 0);
}

// Rewind and fast forward move the cursor for as long as their key is held. Each key-down and each
// repeat is a step of -100 or 100, and the key-up makes a last call with no movement and the final
// flag set to 1.
void NudgeCursor(tCOMMAND& c)
{
    // Other kinds, a menu choice among them, match neither branch and leave the cursor alone.
    if (c.kind == CMDKIND_KEYDOWN || c.kind == CMDKIND_REPEAT)
        TrackView_NudgeCursor(c.view, c.id == ID_TRANSPORT_REWIND ? -100 : 100, 0, 0);
    else if (c.kind == CMDKIND_KEYUP)
        TrackView_NudgeCursor(c.view, 0, 0, 1);
}

// Shared by New, Close and the quick New. Only ID_FILE_NEW without Shift passes 1 to NewProject;
// the other two, and New with Shift held, pass 0.
void NewProjectCommand(tCOMMAND& c)
{
    // The question about unsaved changes comes first, so a refusal leaves the project and the
    // temporary media untouched.
    if (Project_QuerySaveChanges(1, 0)) {
        // Runs only once the user has agreed to leave the project, and before the new one is made.
        Publish_DeleteTempMedia();
        c.result = NewProject(c.id == ID_FILE_NEW && !ShiftHeld() ? 1 : 0);
        OrGeneral();
    } else {
        // A refusal is the user's choice and not a failure, so the success code keeps the error
        // box away.
        c.result = NK_S_FALSE;
    }
}

void MakeMovie(tCOMMAND& c)
{
    // The wizard's kind: 0 for the File menu's item, 1-4 for the four kinds after it.
    ExtCtl_NotifyModal(1, 0);
    // The two ExtCtl_NotifyModal calls bracket the wizard, so no return may be added between them
    // or the closing call would be skipped.
    c.result = MakeMovieWizard_Run(c.id == ID_FILE_MAKE_MOVIE ? 0 : c.id - ID_FILE_MAKE_MOVIE1 + 1, c.hwnd);
    ExtCtl_NotifyModal(0, 0);
}

// The history tells undo, redo and the rest apart by id. No result comes back, so a failure can
// reach the report only as a recorded last error.
void UndoCommand(tCOMMAND& c)
{
    UndoHistory_OnCommand(c.id, c.kind);
}

void PasteSpecial(tCOMMAND& c)
{
    // The wParam selects the form of paste: 1 for paste repeat, 2 for event attributes and 0 for
    // paste insert. A new command on this handler would fall into the 0 case unless the expression
    // is extended.
    if (TimelineHasFocus(c.frame))
        SendMessageW(c.frame->timelineWindow, TVM_PASTESPECIAL,
                     c.id == ID_EDIT_PASTE_REPEAT ? 1 : c.id == ID_EDIT_PASTE_EVENT_ATTRIBUTES ? 2 : 0, 0);
}

// The timeline is asked first and the Trimmer second. With the focus in neither, no marker or
// region is inserted.
void InsertMarkerOrRegion(tCOMMAND& c)
{
    if (TimelineHasFocus(c.frame))
        SendMessageW(c.frame->timelineWindow, WM_COMMAND, static_cast<WPARAM>(c.id), 0);
    else if (TrimmerHasFocus(c.frame))
        SendMessageW(Dispatch_SlotWindow(c.frame, SLOT_TRIMMER), WM_COMMAND, static_cast<WPARAM>(c.id), 0);
}

void MinimizeAll(tCOMMAND& c)
{
    // Zero only when the track list and the dock are both minimized already. With the list
    // minimized and the dock open, collapse is 1 and both end up minimized; the next use finds
    // both set and restores them together.
    int collapse = !(Frame_GetPrefBool(PREF_TRACKLISTMINIMIZED) && Frame_GetPrefBool(PREF_DOCKCOLLAPSED));
    MainFrame_SetDockCollapsed(c.frame, collapse);
    TrackList_SetMinimized(c.view, collapse);
}

void RefreshView(tCOMMAND& c)
{
    TrackView_Refresh(c.view);
}

// For switches whose preference the early toggle has already flipped. Marking the change is all
// that is left to do.
void OrGeneralCommand(tCOMMAND&)
{
    OrGeneral();
}

// Snapping switches do not alter the spacing itself. The stored value is handed to the view again,
// and then both views are repainted.
void SetGridAndInvalidate(tCOMMAND& c)
{
    TrackView_SetGridSpacing(c.view, Frame_GetPref(PREF_GRIDSPACING));
    InvalidateViews(c.frame);
    OrGeneral();
}

// Needs only that the timeline window exists, not that it has the focus, so these commands work
// from any window.
void SendToTimeline(tCOMMAND& c)
{
    if (c.frame->timelineWindow)
        SendMessageW(c.frame->timelineWindow, WM_COMMAND, static_cast<WPARAM>(c.id), 0);
}

void PressTrackButton(tCOMMAND& c)
{
    tTRACK* track = App_GetFocusTrack();
    // Only the audio FX command wants an audio track; the two video commands share the other
    // branch.
    int want = c.id == ID_TOOLS_AUDIO_EDIT_TRACK_FX ? DISPATCH_TRACK_AUDIO : DISPATCH_TRACK_VIDEO;
    // A track of the wrong type makes the command do nothing. With an audio track focused, track
    // motion is ignored; with a video track focused it presses button 4, and the FX commands press
    // button 1.
    if (track && Dispatch_TrackType(track) == want)
        TrackList_PressTrackButton(c.view, track, c.id == ID_TOOLS_VIDEO_TRACK_MOTION ? 4 : 1, 1);
}

void OpenProductPage(tCOMMAND& c, const wchar_t* page)
{
    App_OpenProductPage(c.hwnd, page);
}

// Serves both the run of disc commands and the separate ID_TOOLS_DISC_EXTRA, so the id is passed
// whole and not as an offset into the run.
void DiscCommand(tCOMMAND& c)
{
    c.result = DiscCommand_Dispatch(c.hwnd, c.id);
}

// The preprocessor splits arguments at every comma outside parentheses. A handler written in place
// may therefore use commas inside a call, but a declaration such as "int a, b;" in its body would
// break the macro.
#define ONE(id, context, handler) {id, id, context, handler}
#define RUN(first, last, context, handler) {first, last, context, handler}

// FindCommand takes the first entry that covers an id, so overlapping entries would hide the later
// one. Runs rely on the numeric order of the command ids: an id added between the ends of a run
// gets that run's handler without any change here. Handlers that subtract the first id of their
// run also depend on that id matching offset 0.
const tCOMMANDENTRY kCommands[] = {
    // Runs of commands, each one handler with the command's place in its run.
    RUN(ID_INSERT_ENVELOPE_TRACK_FIRST, ID_INSERT_ENVELOPE_TRACK_LAST, CTX_OTHER,
        [](tCOMMAND& c) { if (TimelineHasFocus(c.frame)) ForwardFocusedTrack(c); }),
    RUN(ID_VIEW_ENVELOPE_TRACK_VOLUME, ID_VIEW_VIDEO_ENVELOPES_PROJECT_KEYFRAMES, CTX_OTHER, ForwardToTimeline),
    RUN(ID_SCRIPT_FIRST, ID_SCRIPT_LAST, CTX_SCRIPTS,
        [](tCOMMAND& c) {
            // The buffer is zeroed when the command starts, so an id for which no path is written
            // leaves it empty and no script runs.
            ScriptTable_GetPath(c.id, c.scriptPath, MAX_PATH);
            if (c.scriptPath[0]) {
                // Set before the script runs, so a failure is reported together with the path of
                // the script that caused it.
                c.detail = c.scriptPath;
                c.result = ScriptHost_RunScript(c.hwnd, c.scriptPath);
            }
        }),
    RUN(ID_VIEW_TOOLWINDOW_FIRST, ID_VIEW_TOOLWINDOW_LAST, CTX_OTHER,
        [](tCOMMAND& c) { ToggleToolWindow(c.frame, c.id, c.kind == CMDKIND_MENU ? 1 : 0); }),
    RUN(ID_VIEW_TOOLBAR_FIRST, ID_VIEW_TOOLBAR_LAST, CTX_TOOLBARS,
        [](tCOMMAND& c) {
            // Toolbar_Toggle only tells success from failure, so any failure is reported as out of
            // memory, in the toolbar context.
            if (!Toolbar_Toggle(c.hwnd, c.id - ID_VIEW_TOOLBAR_FIRST))
                c.result = NK_E_OUTOFMEMORY;
            // The change is marked only when the main toolbar exists, even if the toggle failed.
            if (MainToolbar_Exists())
                OrGeneral();
        }),
    RUN(ID_VIEW_SAVE_ARRANGEMENT_FIRST, ID_VIEW_SAVE_ARRANGEMENT_LAST, CTX_OTHER,
        [](tCOMMAND& c) { c.result = MainFrame_SaveLayout(c.frame, c.id - ID_VIEW_SAVE_ARRANGEMENT_FIRST); }),
    RUN(ID_VIEW_USE_ARRANGEMENT_FIRST, ID_VIEW_USE_ARRANGEMENT_LAST, CTX_OTHER,
        [](tCOMMAND& c) { c.result = MainFrame_LoadLayout(c.frame, c.id - ID_VIEW_USE_ARRANGEMENT_FIRST); }),
    RUN(ID_OPTIONS_GRID_FIRST, ID_OPTIONS_GRID_LAST, CTX_OTHER,
        [](tCOMMAND& c) { SetGridSpacing(g_GridSpacingTable[c.id - ID_OPTIONS_GRID_FIRST]); }),
    RUN(ID_TOOLS_DISC_FIRST, ID_TOOLS_DISC_LAST, CTX_OTHER, DiscCommand),
    RUN(ID_FILE_RECENT_FIRST, ID_FILE_RECENT_LAST, CTX_OPEN,
        [](tCOMMAND& c) { c.result = RecentFiles_OpenEntry(c.hwnd, c.id - ID_FILE_RECENT_FIRST, &g_RecentFiles); }),
    RUN(ID_EXTCTL_FIRST, ID_EXTCTL_LAST, CTX_CLOCKOUT,
        [](tCOMMAND& c) { c.result = ExtCtl_OnMenuCommand(c.id); OrGeneral(); }),

    // Transport and cursor.
    ONE(ID_TRANSPORT_PLAY, CTX_OTHER, [](tCOMMAND& c) { TrackView_TransportPlay(c.view, 0); OrGeneral(); }),
    ONE(ID_TRANSPORT_STOP, CTX_OTHER, [](tCOMMAND& c) { TrackView_TransportStop(c.view, nullptr); OrGeneral(); }),
    ONE(ID_TRANSPORT_PAUSE, CTX_OTHER,
        [](tCOMMAND& c) {
            // Playback is changed first, so the preview refresh that follows sees the transport's
            // new state.
            TrackView_TransportPlayStopKeep(c.view);
            VideoPreview_RefreshIfShown();
            OrGeneral();
        }),
    ONE(ID_TRANSPORT_REWIND, CTX_OTHER, NudgeCursor),
    ONE(ID_TRANSPORT_FASTFORWARD, CTX_OTHER, NudgeCursor),
    ONE(ID_TRANSPORT_STEP_BACK, CTX_OTHER,
        [](tCOMMAND& c) { TrackView_SetCursor(c.view, 0, 1); TrackView_ShowCursor(c.view, 0); }),
    ONE(ID_TRANSPORT_STEP_FORWARD, CTX_OTHER,
        [](tCOMMAND& c) {
            // Goes to the end of the project, as the step back command goes to position 0; neither
            // moves by a single step. The cursor is set before the view is asked to show it.
            TrackView_SetCursor(c.view, Dispatch_ProjectLength(c.project), 1);
            TrackView_ShowCursor(c.view, 0);
        }),
    ONE(ID_TRANSPORT_PLAY_FROM_START, CTX_OTHER, [](tCOMMAND& c) { TrackView_TransportPlay(c.view, 1); OrGeneral(); }),
    ONE(ID_TRANSPORT_RECORD, CTX_OTHER, [](tCOMMAND& c) { TrackView_TransportRecord(c.view, 0); OrGeneral(); }),
    ONE(ID_TRANSPORT_LOOP_PLAYBACK, CTX_OTHER, [](tCOMMAND& c) { TrackView_ToggleLoop(c.view); OrGeneral(); }),
    ONE(ID_TRANSPORT_PLAY_IN_REVERSE, CTX_OTHER, [](tCOMMAND& c) { TrackView_TransportPlay(c.view, 2); OrGeneral(); }),
    ONE(ID_TRANSPORT_PLAY_TOGGLE, CTX_OTHER,
        [](tCOMMAND& c) { TrackView_TransportPlayStop(c.view, ShiftHeld() ? 1 : 0); OrGeneral(); }),

    // File.
    ONE(IDCANCEL, CTX_OTHER, [](tCOMMAND&) { CancelRunningJob(); PumpMessages(); }),
    ONE(ID_FILE_NEW, CTX_NEWPROJECT, NewProjectCommand),
    ONE(ID_FILE_CLOSE, CTX_NEWPROJECT, NewProjectCommand),
    ONE(ID_FILE_NEW_QUICK, CTX_NEWPROJECT, NewProjectCommand),
    ONE(ID_FILE_OPEN, CTX_OPEN,
        [](tCOMMAND& c) { c.result = Cmd_OpenOrImport(c.frame, 0, 0); Publish_DeleteTempMedia(); }),
    ONE(ID_FILE_IMPORT_MEDIA, CTX_OPEN,
        [](tCOMMAND& c) {
            // The pool window is shown only after an import that succeeded with something other
            // than NK_S_FALSE. If showing it fails, the recorded error is cleared so that the
            // final report does not call the import itself a failure.
            c.result = Cmd_OpenOrImport(c.frame, 1, 1);
            // The media are in the pool whether or not its window can show them.
            if (NK_SUCCEEDED(c.result) && c.result != NK_S_FALSE && NK_FAILED(MediaPoolWnd_Show(c.hwnd, 0)))
                NkErrorHandler_SetLastError(0);
        }),
    ONE(ID_FILE_SAVE, CTX_SAVE, [](tCOMMAND& c) { c.result = Cmd_SaveCommand(c.project, 0); }),
    ONE(ID_FILE_SAVE_AS, CTX_SAVE, [](tCOMMAND& c) { c.result = Cmd_SaveCommand(c.project, 1); }),
    ONE(ID_FILE_RENDER_AS, CTX_OTHER,
        [](tCOMMAND& c) {
            // A project without tracks has nothing to render, and the command ends quietly with
            // its result still NK_S_FALSE.
            if (Dispatch_TrackCount(c.project) > 0) {
                // The render context is set only when a render is really attempted.
                c.context = CTX_RENDER;
                c.result = Cmd_RenderAs(c.project);
            }
        }),
    ONE(ID_FILE_PROPERTIES, CTX_OTHER, [](tCOMMAND& c) { ProjectProps_Show(c.hwnd, 0, nullptr, c.project); }),
    ONE(ID_FILE_EXIT, CTX_OTHER, [](tCOMMAND& c) { Publish_DeleteTempMedia(); PostMessageW(c.hwnd, WM_CLOSE, 0, 0); }),
    ONE(ID_FILE_PUBLISH, CTX_SAVE, [](tCOMMAND& c) { c.result = Publish_Run(c.hwnd, c.project); }),
    ONE(ID_FILE_PUBLISH_SETUP, CTX_OTHER, [](tCOMMAND& c) { Publish_SetupDialog(c.hwnd); }),
    ONE(ID_FILE_DOWNLOAD_MEDIA, CTX_OTHER, [](tCOMMAND& c) { c.result = Cmd_DownloadMedia(c.frame); }),
    ONE(ID_FILE_GET_MEDIA_FROM_WEB, CTX_OTHER, [](tCOMMAND& c) { OpenProductPage(c, L"Media"); }),
    ONE(ID_FILE_CAPTURE_VIDEO, CTX_OTHER, [](tCOMMAND& c) { (void)Cmd_StartCaptureApp(c.frame); }),
    ONE(ID_POOL_RECAPTURE, CTX_OTHER,
        [](tCOMMAND& c) { c.result = CaptureApp_Recapture(c.hwnd, MediaPoolWnd_GetSelectedRecords()); }),
    ONE(ID_POOL_RECAPTURE_OFFLINE, CTX_OTHER,
        [](tCOMMAND& c) { c.result = CaptureApp_Recapture(c.hwnd, MediaPool_OfflineMedia(c.project)); }),
    ONE(ID_FILE_GET_PHOTO, CTX_OTHER, [](tCOMMAND& c) { c.result = Twain_GetPhotoCommand(c.hwnd); }),
    ONE(ID_FILE_MAKE_MOVIE, CTX_OTHER, MakeMovie),
    RUN(ID_FILE_MAKE_MOVIE1, ID_FILE_MAKE_MOVIE4, CTX_OTHER, MakeMovie),

    // Edit.
    ONE(ID_EDIT_UNDO, CTX_OTHER, UndoCommand),
    ONE(ID_EDIT_REDO, CTX_OTHER, UndoCommand),
    RUN(ID_EDIT_UNDO_ALL, ID_EDIT_CLEAR_EDIT_HISTORY, CTX_OTHER, UndoCommand),
    ONE(ID_EDIT_CUT, CTX_OTHER, [](tCOMMAND&) { SendToFocus(WM_CUT); }),
    ONE(ID_EDIT_COPY, CTX_OTHER, [](tCOMMAND&) { SendToFocus(WM_COPY); }),
    ONE(ID_EDIT_PASTE, CTX_OTHER, [](tCOMMAND&) { SendToFocus(WM_PASTE); }),
    ONE(ID_EDIT_DELETE, CTX_OTHER, [](tCOMMAND&) { SendToFocus(WM_CLEAR); }),
    ONE(ID_EDIT_CROP, CTX_OTHER, [](tCOMMAND& c) { SendToTimelineWhenFocused(c, ID_EDIT_CROP); }),
    ONE(ID_EDIT_SELECT_ALL, CTX_OTHER,
        [](tCOMMAND& c) {
            // Shift is passed along as wParam 1. Unlike cut and copy, which go to any focused
            // window, this reaches only the timeline or the Trimmer.
            if (TimelineHasFocus(c.frame))
                SendMessageW(c.frame->timelineWindow, TVM_SELECTALL, ShiftHeld() ? 1 : 0, 0);
            else if (TrimmerHasFocus(c.frame))
                SendMessageW(Dispatch_SlotWindow(c.frame, SLOT_TRIMMER), TVM_SELECTALL, ShiftHeld() ? 1 : 0, 0);
        }),
    ONE(ID_EDIT_PASTE_REPEAT, CTX_OTHER, PasteSpecial),
    ONE(ID_EDIT_PASTE_EVENT_ATTRIBUTES, CTX_OTHER, PasteSpecial),
    ONE(ID_EDIT_PASTE_INSERT, CTX_OTHER, PasteSpecial),
    ONE(ID_EDIT_LOCK_EVENTS, CTX_OTHER, [](tCOMMAND& c) { SendToTimelineWhenFocused(c, ID_EDIT_EVENT_LOCK); }),
    ONE(ID_EDIT_DELETE_TRACKS, CTX_OTHER, [](tCOMMAND& c) { c.result = Cmd_DeleteTracks(c.project, nullptr); }),
    ONE(ID_EDIT_RIPPLE_ALL, CTX_OTHER, [](tCOMMAND& c) { Ripple_Apply(c.project, 0x3002); }),
    ONE(ID_EDIT_RIPPLE_ALL_AFFECTED, CTX_OTHER,
        [](tCOMMAND& c) { Ripple_Apply(c.project, Frame_GetPrefBool(PREF_DEFEATGROUPLOCK) ? 0x3005 : 0x7005); }),
    ONE(ID_EDIT_RIPPLE_AFFECTED_TRACKS, CTX_OTHER,
        [](tCOMMAND& c) { Ripple_Apply(c.project, Frame_GetPrefBool(PREF_DEFEATGROUPLOCK) ? 0x3003 : 0x7003); }),
    RUN(ID_INSERT_ENVELOPE_TRACK_VOLUME, ID_INSERT_AUDIO_ENVELOPES_MUTE, CTX_OTHER, ForwardFocusedTrack),
    RUN(ID_INSERT_ENVELOPE_TRACK_COMPOSITE_LEVEL, ID_INSERT_VIDEO_ENVELOPES_MUTE, CTX_OTHER, ForwardFocusedTrack),

    // Insert.
    ONE(ID_INSERT_AUDIO_TRACK, CTX_OTHER, [](tCOMMAND& c) { c.result = TrackView_InsertTrack(DISPATCH_TRACK_AUDIO, -1); }),
    ONE(ID_INSERT_VIDEO_TRACK, CTX_OTHER, [](tCOMMAND& c) { c.result = TrackView_InsertTrack(DISPATCH_TRACK_VIDEO, -1); }),
    ONE(ID_INSERT_MARKER, CTX_OTHER, InsertMarkerOrRegion),
    ONE(ID_INSERT_REGION, CTX_OTHER, InsertMarkerOrRegion),
    ONE(ID_INSERT_AUDIO_BUS, CTX_OTHER,
        [](tCOMMAND& c) {
            // SetCursor returns the cursor it replaces, which is put back once the bus has been
            // added.
            HCURSOR old = SetCursor(Wnd_SystemCursor(IDC_WAIT));
            BusModel_AddStrip(c.project, 3, 0, 0, 1);
            SetCursor(old);
        }),
    ONE(ID_TOOLS_AUDIO_INSERT_FX, CTX_OTHER,
        [](tCOMMAND& c) {
            // The project holds at most 32 of these effects through this command: with 31 the
            // chooser opens, with 32 it does not.
            if (BusModel_GetFxCount(c.project) < 32)
                AssignableFx_InsertWithChooser(1);
            // Marked in either case, also when the limit kept the chooser closed. The remove
            // command below marks it only when its dialog reports a removal.
            OrGeneral();
        }),
    ONE(ID_TOOLS_AUDIO_REMOVE_FX, CTX_OTHER,
        [](tCOMMAND& c) {
            if (AssignableFx_RemoveWithDialog(c.hwnd))
                OrGeneral();
        }),

    // View.
    ONE(ID_VIEW_MINIMIZE_ALL_TRACKS, CTX_OTHER, [](tCOMMAND& c) { TrackList_MinimizeAllTracks(c.view, 1); }),
    ONE(ID_VIEW_REBUILD_AUDIO_PEAKS, CTX_OTHER, [](tCOMMAND& c) { TrackView_ClampToProject(c.view, 1); }),
    ONE(ID_VIEW_FOCUS_TO_TRACK_VIEW, CTX_OTHER, [](tCOMMAND& c) { TrackView_FocusPane(c.view, nullptr); }),
    RUN(ID_VIEW_MINIMIZE_ALL, ID_VIEW_TOGGLE_MINIMIZE_ALL, CTX_OTHER, MinimizeAll),
    RUN(ID_VIEW_TOGGLE_LABELS, ID_VIEW_MINIMIZE_LABELS, CTX_OTHER, [](tCOMMAND& c) { TrackList_ToggleMinimized(c.view); }),
    ONE(ID_VIEW_MINIMIZE_DOCK, CTX_OTHER,
        [](tCOMMAND& c) { MainFrame_SetDockCollapsed(c.frame, !MainFrame_IsDockCollapsed()); }),
    ONE(ID_VIEW_TOGGLE_DOCK, CTX_OTHER,
        [](tCOMMAND& c) { MainFrame_SetDockCollapsed(c.frame, !MainFrame_IsDockCollapsed()); }),
    ONE(ID_VIEW_NEXT, CTX_OTHER, [](tCOMMAND& c) { MainFrame_FocusNextWindow(c.frame); }),
    ONE(ID_VIEW_PREV, CTX_OTHER, [](tCOMMAND& c) { MainFrame_FocusPrevWindow(c.frame); }),
    ONE(ID_VIEW_STATUS_BAR, CTX_OTHER, [](tCOMMAND& c) { MainFrame_ToggleStatusBar(c.frame); }),
    // The ruler's preference is toggled before the handler runs.
    ONE(ID_VIEW_SHOW_KEYFRAME_RULER, CTX_OTHER, RefreshView),
    RUN(ID_VIEW_SHOW_VIDEO_RULER, ID_VIEW_SHOW_COMMAND_RULER, CTX_OTHER, RefreshView),
    ONE(ID_VIEW_AUDIO_BUS_TRACKS, CTX_OTHER,
        [](tCOMMAND& c) {
            // Read before the toggle, since afterwards the old state could only be had by
            // inverting the new one.
            bool wasOn = Frame_GetPrefBool(PREF_AUDIOBUSTRACKS);
            Frame_TogglePref(PREF_AUDIOBUSTRACKS);
            TrackView_Refresh(c.view);
            // Only when the bus tracks have just been turned on, and after the refresh, is the
            // strip's data announced. Turning them off needs no such notice.
            if (!wasOn)
                MixerStrip_NotifyData(BusModel_FindStrip(c.project, 2, 0), 1, 1);
        }),
    ONE(ID_VIEW_VIDEO_BUS_TRACK, CTX_OTHER,
        [](tCOMMAND& c) { Frame_TogglePref(PREF_VIDEOBUSTRACK); TrackView_Refresh(c.view); }),
    ONE(ID_VIEW_EVENT_MEDIA_MARKERS, CTX_OTHER,
        [](tCOMMAND& c) {
            Frame_TogglePref(PREF_SHOWMEDIAMARKERS);
            TrackView_InvalidateAll(c.view, 0);
            OrGeneral();
        }),
    ONE(ID_VIEW_SHOW_ENVELOPES, CTX_OTHER,
        [](tCOMMAND& c) {
            // One new state is worked out from the track envelopes and written to both
            // preferences, so they agree afterwards even if they differed. With track envelopes on
            // and event envelopes off, both end up off.
            bool on = !Frame_GetPrefBool(PREF_SHOWTRACKENV);
            Frame_SetPref(PREF_SHOWTRACKENV, on);
            Frame_SetPref(PREF_SHOWEVENTENV, on);
            TrackView_InvalidateAll(c.view, 0);
            OrGeneral();
        }),
    ONE(ID_VIEW_AUTO_HIDE_DOCK, CTX_OTHER,
        [](tCOMMAND& c) {
            bool wasOn = Frame_GetPrefBool(PREF_AUTOHIDEDOCK);
            Frame_TogglePref(PREF_AUTOHIDEDOCK);
            // Turning auto-hide off while the dock is collapsed would otherwise leave it
            // collapsed, so it is opened. Turning auto-hide on changes nothing at once.
            if (wasOn && MainFrame_IsDockCollapsed())
                MainFrame_SetDockCollapsed(c.frame, 0);
            OrGeneral();
        }),
    ONE(ID_VIEW_EDGE_FRAMES_DURING_EDITS, CTX_OTHER,
        [](tCOMMAND&) {
            // Flipped here because the command is in neither toggle table. Adding it to one of
            // them as well would flip the preference twice and leave it as it was.
            Frame_TogglePref(PREF_EDGEFRAMES);
            VideoPreview_ShowFrame(-1, -1, 0, 1, 0);
            OrGeneral();
        }),
    ONE(ID_VIEW_MIXER_PREVIEW_FADER, CTX_OTHER, [](tCOMMAND&) { Mixer_TogglePreviewFader(); }),
    RUN(ID_WINDOW_CAPTION1, ID_WINDOW_CAPTION3, CTX_OTHER,
        [](tCOMMAND& c) {
            // There may be no active item, or one without a window; the caption command is then
            // dropped.
            if (c.frame->activeItem && c.frame->activeItem->hwnd)
                SendMessageW(c.frame->activeItem->hwnd, WM_SYSCOMMAND, static_cast<WPARAM>(c.id), 0);
        }),
    ONE(ID_WINDOW_CLOSE_ACTIVE, CTX_OTHER,
        [](tCOMMAND& c) {
            // Closes one active window after another until none is left, reading activeItem afresh
            // each time because a close may activate the next. A window that refuses WM_CLOSE
            // stays active, so the limit of 64 messages keeps the loop from running forever.
            for (int guard = 0; c.frame->activeItem && c.frame->activeItem->hwnd && guard < 64; ++guard)
                SendMessageW(c.frame->activeItem->hwnd, WM_CLOSE, 0, 0);
        }),
    ONE(ID_WINDOW_CASCADE, CTX_OTHER, [](tCOMMAND& c) { SendMessageW(c.hwnd, WM_MDICASCADE, 0, 0); }),
    RUN(ID_WINDOW_TILE_HORZ, ID_WINDOW_TILE_VERT, CTX_OTHER, [](tCOMMAND& c) { SendMessageW(c.hwnd, WM_MDITILE, 0, 0); }),
    ONE(ID_WINDOW_ARRANGE_ICONS, CTX_OTHER, [](tCOMMAND& c) { SendMessageW(c.hwnd, WM_MDIICONARRANGE, 0, 0); }),

    // Options. The switches' preferences are toggled before the handler runs; here what follows.
    ONE(ID_OPTIONS_AUTO_CROSSFADE, CTX_OTHER, OrGeneralCommand),
    RUN(ID_OPTIONS_LOCK_ENVELOPES_TO_EVENTS, ID_OPTIONS_IGNORE_EVENT_GROUPING, CTX_OTHER, OrGeneralCommand),
    ONE(ID_OPTIONS_QUICKFADE_AUDIO_EDITS, CTX_OTHER, OrGeneralCommand),
    ONE(ID_OPTIONS_DO_AUTO_RIPPLE, CTX_OTHER, OrGeneralCommand),
    ONE(ID_OPTIONS_MUTE_ALL_AUDIO, CTX_OTHER, [](tCOMMAND& c) { Project_SetTypeSolo(c.project, 3); OrGeneral(); }),
    ONE(ID_OPTIONS_MUTE_ALL_VIDEO, CTX_OTHER, [](tCOMMAND& c) { Project_SetTypeSolo(c.project, 2); OrGeneral(); }),
    ONE(ID_OPTIONS_QUANTIZE_TO_FRAMES, CTX_OTHER,
        [](tCOMMAND& c) { TrackView_SetGridSpacing(c.view, Frame_GetPref(PREF_GRIDSPACING)); OrGeneral(); }),
    RUN(ID_OPTIONS_ENABLE_SNAPPING, ID_OPTIONS_SNAP_TO_GRID, CTX_OTHER, SetGridAndInvalidate),
    ONE(ID_OPTIONS_SNAP_TO_MARKERS, CTX_OTHER, [](tCOMMAND& c) { InvalidateViews(c.frame); OrGeneral(); }),
    ONE(ID_OPTIONS_CUSTOMIZE_TOOLBAR, CTX_OTHER, [](tCOMMAND&) { MainToolbar_Customize(); }),
    ONE(ID_OPTIONS_CUSTOMIZE_KEYBOARD, CTX_OTHER, [](tCOMMAND& c) { c.result = Cmd_CustomizeKeyboard(c.hwnd); }),
    ONE(ID_VIEW_TIME_DISPLAY, CTX_OTHER, [](tCOMMAND&) { TimeDisplay_Show(0, 1, 0); }),
    ONE(ID_OPTIONS_PREFERENCES, CTX_OTHER, [](tCOMMAND& c) { c.result = ShowPreferences(c.hwnd, &g_Prefs, 0); OrGeneral(); }),
    ONE(ID_OPTIONS_BYPASS_ALL_AUDIO_FX, CTX_OTHER, [](tCOMMAND&) { App_ToggleAudioFxBypass(); }),
    ONE(ID_OPTIONS_METRONOME, CTX_OTHER,
        [](tCOMMAND&) { Metronome_Enable(Frame_GetPrefBool(PREF_METRONOME) ? 1 : 0); OrGeneral(); }),
    ONE(ID_SYNC_LISTEN_TO_MTC, CTX_MTCSYNC, [](tCOMMAND& c) { c.result = Transport_ToggleExternalSync(); OrGeneral(); }),
    ONE(ID_SYNC_GENERATE_MTC, CTX_MTCOUT, [](tCOMMAND& c) { c.result = Transport_ToggleMtcOutput(); OrGeneral(); }),
    ONE(ID_SYNC_GENERATE_MIDI, CTX_CLOCKOUT, [](tCOMMAND& c) { c.result = Transport_ToggleClockOutput(); OrGeneral(); }),

    // Tools.
    ONE(ID_TOOLS_VIDEO_OPEN_IN_IMAGE_EDITOR, CTX_OTHER, SendToTimeline),
    ONE(ID_TOOLS_AUDIO_OPEN_IN_AUDIO_EDITOR, CTX_OTHER, SendToTimeline),
    ONE(ID_TOOLS_CLEAN_MEDIA_POOL, CTX_OTHER, [](tCOMMAND& c) { c.result = Cmd_RemoveUnusedMedia(c.project); }),
    ONE(ID_TOOLS_RENDER_TO_NEW, CTX_OTHER, [](tCOMMAND& c) { c.result = Render_ToNewTrack(c.project, 0, 0); }),
    ONE(ID_TOOLS_PREVIEW_IN_PLAYER, CTX_OTHER,
        [](tCOMMAND& c) {
            // An empty project has nothing to play, so the result stays NK_S_FALSE and no box
            // appears.
            if (Dispatch_ProjectLength(c.project) != 0)
                c.result = Render_PreviewInPlayer(c.project, 0, 1);
        }),
    ONE(ID_TOOLS_DELETE_PRERENDERED_VIDEO, CTX_OTHER, [](tCOMMAND& c) { c.result = PrerenderCache_CleanUpDialog(c.hwnd); }),
    ONE(ID_TOOLS_VIDEO_VIDEO_TRACK_FX, CTX_OTHER, PressTrackButton),
    ONE(ID_TOOLS_VIDEO_TRACK_MOTION, CTX_OTHER, PressTrackButton),
    ONE(ID_TOOLS_AUDIO_EDIT_TRACK_FX, CTX_OTHER, PressTrackButton),
    ONE(ID_TOOLS_VIDEO_VIDEO_OUTPUT_FX, CTX_OTHER,
        [](tCOMMAND& c) {
            // An open preview window handles the command itself. Without one, the effects window
            // is opened directly on the project's current output effects.
            if (HWND preview = Dispatch_SlotWindow(c.frame, SLOT_VIDEOPREVIEW))
                SendMessageW(preview, WM_COMMAND, ID_PREVIEW_VIDEO_OUTPUT_FX, 0);
            else
                VideoFxWnd_Open(4, c.project, Project_GetCurrentOutputFx(c.project));
        }),
    ONE(ID_TOOLS_PRERENDER_VIDEO, CTX_OTHER, [](tCOMMAND& c) { c.result = DeviceRender_Start(c.project, 1); }),
    ONE(ID_TOOLS_PRINT_TO_TAPE, CTX_OTHER, [](tCOMMAND& c) { c.result = DeviceRender_Start(c.project, 0); }),
    ONE(ID_TOOLS_BUILD_RAM_PREVIEW, CTX_OTHER,
        [](tCOMMAND&) {
            // Asks first whether a build is possible. If not, the command does nothing and reports
            // nothing.
            if (VideoPreview_CanBuildRamPreview())
                VideoPreview_BuildRamPreview();
        }),
    ONE(ID_TOOLS_RUN_SCRIPT, CTX_SCRIPTS, [](tCOMMAND& c) { c.result = Cmd_RunScriptDialog(c.frame); }),
    ONE(ID_TOOLS_RESCAN_SCRIPT_MENU, CTX_SCRIPTS, [](tCOMMAND& c) { c.result = RebuildScriptMenu(); }),
    ONE(ID_HELP_DEBUG_VALIDATE_CD_LAYOUT, CTX_OTHER,
        [](tCOMMAND& c) {
            // Shift adds an extra pass with the other two flags swapped, and it has to run before
            // the normal pass that follows in both cases.
            if (ShiftHeld())
                CdLayout_AlignToSectors(nullptr, 1, 0);
            CdLayout_AlignToSectors(nullptr, 0, 1);
            TrackView_InvalidateAll(c.view, 0);
        }),
    ONE(ID_HELP_DEBUG_FORCED_ALLOCATION_FAILURES, CTX_OTHER, [](tCOMMAND&) { g_AppFlags ^= APPF_FAILALLOC; }),
    ONE(ID_MIXER_DOWNMIX, CTX_OTHER, [](tCOMMAND&) { Mixer_ToggleDownmix(); }),
    ONE(ID_MIXER_DIM, CTX_OTHER, [](tCOMMAND&) { Mixer_ToggleDim(); }),
    ONE(ID_EDIT_DETAILS_COMMAND, CTX_OTHER,
        [](tCOMMAND& c) {
            // The command keeps its id on the way to the edit details window and is dropped when
            // that window does not exist.
            if (HWND details = Dispatch_SlotWindow(c.frame, SLOT_EDITDETAILS))
                SendMessageW(details, WM_COMMAND, ID_EDIT_DETAILS_COMMAND, 0);
        }),
    ONE(ID_TOOLS_DISC_EXTRA, CTX_OTHER, DiscCommand),

    // Help.
    ONE(ID_HELP_CONTENTS, CTX_OTHER, [](tCOMMAND& c) { App_ContextHelp(1, c.hwnd, 0, 0); }),
    ONE(ID_HELP_WHATS_THIS, CTX_OTHER, [](tCOMMAND& c) { c.result = HelpMode_Enter(c.frame); }),
    ONE(ID_HELP_KEYBOARD, CTX_OTHER, [](tCOMMAND& c) { App_ContextHelp(1, c.hwnd, 1001, 15); }),
    ONE(ID_HELP_GETTING_STARTED, CTX_OTHER, [](tCOMMAND&) {}),
    ONE(ID_HELP_PRODUCT_HOME_PAGE, CTX_OTHER, [](tCOMMAND& c) { OpenProductPage(c, L"Home"); }),
    ONE(ID_HELP_PRODUCT_NEWS, CTX_OTHER, [](tCOMMAND& c) { OpenProductPage(c, L"News"); }),
    ONE(ID_HELP_KNOWLEDGE_BASE, CTX_OTHER, [](tCOMMAND& c) { OpenProductPage(c, L"FAQ"); }),
    ONE(ID_HELP_PRODUCT_SUPPORT, CTX_OTHER, [](tCOMMAND& c) { OpenProductPage(c, L"Support"); }),
    ONE(ID_HELP_FEEDBACK, CTX_OTHER, [](tCOMMAND& c) { OpenProductPage(c, L"Feedback"); }),
    ONE(ID_HELP_CHECK_FOR_UPDATES, CTX_OTHER, [](tCOMMAND& c) { OpenProductPage(c, L"Updates"); }),
    ONE(ID_HELP_COMPANY_HOME_PAGE, CTX_OTHER, [](tCOMMAND& c) { Internet_BrowseWebPage(c.hwnd, 104); }),
    ONE(ID_HELP_ABOUT, CTX_OTHER, [](tCOMMAND& c) { App_ShowAboutBox(c.hwnd); }),

    // The timeline's own commands, passed on as they came.
    ONE(ID_EDIT_GROUP_COPY_ALL, CTX_OTHER, ForwardToTimeline),
    RUN(ID_EDIT_TOOL_NORMAL, ID_EDIT_TOOL_ZOOM, CTX_OTHER, ForwardToTimeline),
    ONE(ID_INSERT_TIME, CTX_OTHER, ForwardToTimeline),
    RUN(ID_EDIT_TOOL_NEXT, ID_EDIT_TOOL_PREV, CTX_OTHER, ForwardToTimeline),
    ONE(ID_OPTIONS_SET_TIME_AT_CURSOR, CTX_OTHER, ForwardToTimeline),
    RUN(ID_EDIT_EVENT_NORMALIZE, ID_EDIT_GROUP_CLEAR, CTX_OTHER, ForwardToTimeline),
    // A key of another window, a script or a control surface names no event: the timeline takes its
    // first selected one.
    ONE(ID_EDIT_OPEN_IN_TRIMMER, CTX_OTHER, ForwardToTimeline),
    ONE(ID_EDIT_SELECT_IN_MEDIA_POOL, CTX_OTHER, ForwardToTimeline),
    RUN(ID_EDIT_TAKE_DELETE_ACTIVE, ID_EDIT_EVENT_LOOP, CTX_OTHER, ForwardToTimeline),
    ONE(ID_EDIT_EVENT_INVERT_PHASE, CTX_OTHER, ForwardToTimeline),
    RUN(ID_EDIT_SELECT_EVENT_START, ID_EDIT_EVENT_LOCK_IN_PLACE, CTX_OTHER, ForwardToTimeline),
    RUN(ID_TOOLS_AUDIO_APPLY_EVENT_FX, ID_TOOLS_AUDIO_OPEN_COPY_IN_AUDIO_EDITOR, CTX_OTHER, ForwardToTimeline),
    ONE(ID_EDIT_EVENT_MUTE, CTX_OTHER, ForwardToTimeline),
    ONE(ID_EDIT_EVENT_LOCK, CTX_OTHER, ForwardToTimeline),
    ONE(ID_EDIT_SPLIT, CTX_OTHER, ForwardToTimeline),
    RUN(ID_EDIT_TAKE_RENAME_ACTIVE, ID_EDIT_TAKE_PREVIOUS_TAKE, CTX_OTHER, ForwardToTimeline),
    RUN(ID_INSERT_EMPTY_EVENT, ID_INSERT_GENERATED_MEDIA, CTX_OTHER, ForwardToTimeline),
    RUN(ID_EDIT_EVENT_MAINTAIN_ASPECT_RATIO, ID_EDIT_EVENT_DISABLE_RESAMPLE, CTX_OTHER, ForwardToTimeline),
    ONE(ID_EDIT_EVENT_REDUCE_INTERLACE_FLICKER, CTX_OTHER, ForwardToTimeline),
    RUN(ID_TOOLS_VIDEO_VIDEO_EVENT_FX, ID_INSERT_ENVELOPE_EVENT_VELOCITY, CTX_OTHER, ForwardToTimeline),
    ONE(ID_TOOLS_VIDEO_MEDIA_FX, CTX_OTHER, ForwardToTimeline),
    RUN(ID_TRACK_VIEW_EVENT_PITCH_CENT_UP, ID_TRACK_VIEW_EVENT_PITCH_RESET, CTX_OTHER, ForwardToTimeline),
    ONE(ID_INSERT_AUDIO_CD_TRACK_REGION, CTX_OTHER, ForwardToTimeline),
    ONE(ID_INSERT_AUDIO_CD_TRACK_INDEX, CTX_OTHER, ForwardToTimeline),
    RUN(ID_INSERT_COMMAND, ID_INSERT_COMMAND_LAST, CTX_OTHER, ForwardToTimeline),
    RUN(ID_EDIT_CHANNELS_LEFT_ONLY, ID_EDIT_CHANNELS_BOTH, CTX_OTHER, ForwardToTimeline),
    RUN(ID_EDIT_GROUP_DELETE_ALL, ID_EDIT_GROUP_CUT_ALL, CTX_OTHER, ForwardToTimeline),
    RUN(ID_OPTIONS_RULER_FORMAT_SAMPLES, ID_OPTIONS_RULER_FORMAT_RUN_LAST, CTX_OTHER, ForwardToTimeline),
    RUN(ID_OPTIONS_RULER_FORMAT_FEET_AND_FRAMES_16MM, ID_OPTIONS_RULER_FORMAT_SMPTE_FILM_SYNC_IVTC, CTX_OTHER,
        ForwardToTimeline),
};

#undef ONE
#undef RUN

// A linear search with both ends of each run included. The pointer refers to the constant table,
// so it stays valid and is never freed; null means that no entry covers the id.
const tCOMMANDENTRY* FindCommand(int id)
{
    for (const tCOMMANDENTRY& e : kCommands)
        if (id >= e.first && id <= e.last)
            return &e;
    return nullptr;
}

} // namespace

// Runs one command from start to finish: clear the old error, flip a switch's preference, run the
// handler, then report. The frame's window, current project and main view are gathered here once
// for the handler.
void MainFrame_OnCommand(tMAINFRAME* frame, int id, HWND control, int kind)
{
    if (!frame)
        return;
    // Zeroing the whole structure matters: detail starts as null and scriptPath as an empty
    // string, and both are relied on later.
    tCOMMAND c = {};
    c.frame = frame;
    c.id = id;
    c.kind = kind;
    c.project = g_CurrentProject;
    c.view = g_MainTrackView;
    c.hwnd = frame->hwnd;
    // A success code that lets the report tell "no failure of its own" from a failure code set by
    // the handler.
    c.result = NK_S_FALSE;
    c.context = CTX_OTHER;
    // A command reports its own failure or one its routines recorded, not one left from before.
    NkErrorHandler_SetLastError(0);

    // A switch's preference changes first; its handler does what follows from it.
    TogglePrefOf(id);
    // An id without an entry skips this block but still reaches the report, so an error recorded
    // while its preference was flipped is not lost.
    if (const tCOMMANDENTRY* entry = FindCommand(id)) {
        c.context = entry->context;
        entry->handler(c);
        // Noted after the handler has run, and only for commands that have an entry.
        KeyMap_NoteCommand(id, KEYCMD_FRAME);
    }
    (void)control;

    // One report at most: the command's own failure, or the one a routine recorded. A dialog the
    // user cancelled is no failure to report.
    NKRESULT e = NK_FAILED(c.result) ? c.result : Frame_GetLastError();
    // The command's own failure wins over a recorded one, and a cancelled result shows nothing.
    // The last argument is 1 when the error was only recorded: a handler that leaves NK_S_FALSE
    // while a routine recorded a failure gives that code and 1. NK_S_SHOWMESSAGE is a success code
    // and so needs its own test.
    if ((NK_FAILED(e) && e != NK_E_CANCELLED) || e == NK_S_SHOWMESSAGE)
        Frame_ErrorBox(nullptr, MB_ICONEXCLAMATION, c.context, e, c.detail, NK_SUCCEEDED(c.result) ? 1 : 0);
}

// Counts entries and not commands: a run of many ids adds one. With Dispatch_GetCommandEntry it
// lets a caller walk the table from 0 to the count minus one.
int Dispatch_GetCommandEntryCount()
{
    return static_cast<int>(sizeof kCommands / sizeof kCommands[0]);
}

bool Dispatch_GetCommandEntry(int index, int* first, int* last)
{
    // An index outside the table returns false and leaves both out parameters unwritten, so the
    // caller must test the result before using them.
    if (index < 0 || index >= Dispatch_GetCommandEntryCount())
        return false;
    *first = kCommands[index].first;
    *last = kCommands[index].last;
    return true;
}

// Tells only whether the table covers the id. The handler may still do nothing at that moment, for
// instance when the timeline does not have the focus, and the toggle tables are not consulted.
bool Dispatch_HandlesCommand(int id)
{
    return FindCommand(id) != nullptr;
}
