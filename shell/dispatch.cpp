// The main command dispatcher: every menu item, toolbar button, global key and command-line command
// that no tool window handles itself arrives here, and a failure is reported once at the end.
#include "shell/dispatch.h"

#include <wchar.h>

#include "include/prefs.h"
#include "jobs.h"
#include "media/media_frame.h"
#include "model/model_frame.h"
#include "nkerror.h"
#include "resources/command_ids.h"
#include "shell/dispatch_unbuilt.h"
#include "shell/file_commands.h"
#include "shell/mainframe.h"
#include "shell/mainframe_dock.h"
#include "shell/mainframe_glue.h"
#include "shell/mainframe_services.h"
#include "shell/shell.h"

const int64_t g_GridSpacingTable[17] = {
    10000, 10000000, 600000000, 1, 1, 1, 0, -1, -2, -4, -5, -8, -9, -16, -17, -32, -33,
};

const tPREFCOMMAND g_OptionToggles[10] = {
    {ID_OPTIONS_ENABLE_SNAPPING, 10192}, {ID_OPTIONS_SNAP_TO_GRID, 10062},
    {ID_OPTIONS_QUANTIZE_TO_FRAMES, 10528}, {ID_OPTIONS_SNAP_TO_MARKERS, 10193}, {ID_OPTIONS_METRONOME, 10350},
    {ID_OPTIONS_LOCK_ENVELOPES_TO_EVENTS, 10386}, {ID_OPTIONS_IGNORE_EVENT_GROUPING, 10366},
    {ID_OPTIONS_AUTO_CROSSFADE, 10025}, {ID_OPTIONS_QUICKFADE_AUDIO_EDITS, 10251},
    {ID_OPTIONS_DO_AUTO_RIPPLE, 10628},
};
const tPREFCOMMAND g_RulerToggles[3] = {{ID_VIEW_SHOW_VIDEO_RULER, 10094}, {ID_VIEW_SHOW_COMMAND_RULER, 10132},
                                        {ID_VIEW_SHOW_KEYFRAME_RULER, 10234}};

namespace {

template <size_t N>
bool ToggleIn(const tPREFCOMMAND (&table)[N], int id)
{
    for (const tPREFCOMMAND& c : table) {
        if (c.id == id) {
            Frame_TogglePref(c.metric);
            return true;
        }
    }
    return false;
}

// Toggles the preference of a toggle command; false when the command is not one.
bool TogglePrefOf(int id)
{
    return ToggleIn(g_OptionToggles, id) || ToggleIn(g_RulerToggles, id);
}

// Preferences the dispatcher reads and sets (metric numbers).
enum : int {
    PREF_GRIDSPACING       = 10063,
    PREF_DOCKCOLLAPSED     = 10088,
    PREF_DEFEATGROUPLOCK   = 10366,
    PREF_COLLAPSEBYCOMMAND = 10531,
    PREF_AUTOHIDEDOCK      = 10620,
    PREF_EDGEFRAMES        = 10630,
    PREF_AUDIOBUSTRACKS    = 10665,
    PREF_SHOWMEDIAMARKERS  = 10684,
    PREF_VIDEOBUSTRACK     = 10706,
    PREF_SHOWTRACKENV      = 10098,
    PREF_SHOWEVENTENV      = 10023,
    PREF_METRONOME         = 10350,
};

// Operation contexts of the error box.
enum : int {
    CTX_OTHER = 0, CTX_COMMANDLINE = 5, CTX_RENDER = 7, CTX_NEWPROJECT = 16, CTX_MTCSYNC = 18,
    CTX_MTCOUT = 19, CTX_CLOCKOUT = 20, CTX_OPEN = 22, CTX_SAVE = 23, CTX_TOOLBARS = 24, CTX_SCRIPTS = 46,
};

bool ShiftHeld()
{
    return GetKeyState(VK_SHIFT) < 0;
}

void OrGeneral()
{
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
}

bool TimelineHasFocus(tMAINFRAME* frame)
{
    return Dispatch_FocusIn(frame->timelineWindow);
}

bool TrimmerHasFocus(tMAINFRAME* frame)
{
    return Dispatch_FocusIn(Dispatch_SlotWindow(frame, SLOT_TRIMMER));
}

// The focused track's index in the high word with the command in the low word.
int FocusedTrackWord(int id, tTRACK** track)
{
    int index = TrackList_GetFocusTrack(g_MainTrackView);
    *track = App_GetFocusTrack();
    return (index << 16) | (id & 0xFFFF);
}

void SetGridSpacing(int64_t value)
{
    Frame_SetPref(PREF_GRIDSPACING, value);
    TrackView_SetGridSpacing(g_MainTrackView, value);
    // The Trimmer's view follows when the Trimmer exists.
}

void InvalidateViews(tMAINFRAME* frame)
{
    TrackView_InvalidateAll(g_MainTrackView, 0);
    if (HWND trimmer = Dispatch_SlotWindow(frame, SLOT_TRIMMER))
        InvalidateRect(trimmer, nullptr, FALSE);
}

// The tool windows of the View menu: the show routine of each (frame, close flag).
NKRESULT ToggleToolWindow(tMAINFRAME* frame, int id, int close)
{
    HWND f = frame->hwnd;
    switch (id) {
    case ID_VIEW_EXPLORER: return ExplorerWnd_Show(f, close);
    case ID_VIEW_TRIMMER: return Trimmer_Show(f, close);
    case ID_VIEW_MIXER: return MixerWnd_Show(f, close, 1);
    case ID_VIEW_VIDEO_PREVIEW: return VideoPreview_Show(f, close);
    case ID_VIEW_MEDIA_POOL: return MediaPoolWnd_Show(f, close);
    case ID_VIEW_EDIT_DETAILS: return EditDetails_Show(f, close);
    case ID_VIEW_TRANSITIONS: return TransitionsWnd_Show(f, close);
    case ID_VIEW_VIDEO_FX: return VideoFxBrowser_Show(f, close);
    case ID_VIEW_MEDIA_GENERATORS: return MediaGenBrowser_Show(f, close);
    case ID_VIEW_PLUG_IN_MANAGER: return PlugInManager_Show(f, close);
    case ID_VIEW_VIDEO_SCOPES: return Scopes_Show(f, close);
    case ID_VIEW_SURROUND_PANNER: return SurroundPanner_Show(f, 0);
    case ID_VIEW_AUDIO_PLUGINS: return AudioPluginWnd_Show(f, close);
    default: return NK_S_FALSE;
    }
}

void SendToFocus(UINT msg)
{
    if (HWND focus = GetFocus())
        SendMessageW(focus, msg, 0, 0);
}

bool IsTimelineCommand(int id)
{
    static const struct { int first, last; } kRanges[] = {
        {ID_EDIT_GROUP_COPY_ALL, ID_EDIT_GROUP_COPY_ALL}, {ID_EDIT_TOOL_NORMAL, ID_EDIT_TOOL_ZOOM},
        {ID_INSERT_TIME, ID_INSERT_TIME}, {ID_EDIT_TOOL_NEXT, ID_EDIT_TOOL_PREV},
        {ID_OPTIONS_SET_TIME_AT_CURSOR, ID_OPTIONS_SET_TIME_AT_CURSOR},
        {ID_EDIT_EVENT_NORMALIZE, ID_EDIT_GROUP_CLEAR}, {ID_EDIT_TAKE_DELETE_ACTIVE, ID_EDIT_EVENT_LOOP},
        {ID_EDIT_EVENT_INVERT_PHASE, ID_EDIT_EVENT_INVERT_PHASE},
        {ID_EDIT_SELECT_EVENT_START, ID_EDIT_EVENT_LOCK_IN_PLACE},
        {ID_TOOLS_AUDIO_APPLY_EVENT_FX, ID_TOOLS_AUDIO_OPEN_COPY_IN_AUDIO_EDITOR},
        {ID_EDIT_EVENT_MUTE, ID_EDIT_EVENT_MUTE}, {ID_EDIT_EVENT_LOCK, ID_EDIT_EVENT_LOCK},
        {ID_EDIT_SPLIT, ID_EDIT_SPLIT}, {ID_EDIT_TAKE_RENAME_ACTIVE, ID_EDIT_TAKE_PREVIOUS_TAKE},
        {ID_INSERT_EMPTY_EVENT, ID_INSERT_GENERATED_MEDIA},
        {ID_EDIT_EVENT_MAINTAIN_ASPECT_RATIO, ID_EDIT_EVENT_DISABLE_RESAMPLE},
        {ID_EDIT_EVENT_REDUCE_INTERLACE_FLICKER, ID_EDIT_EVENT_REDUCE_INTERLACE_FLICKER},
        {ID_TOOLS_VIDEO_VIDEO_EVENT_FX, ID_INSERT_ENVELOPE_EVENT_VELOCITY},
        {ID_TOOLS_VIDEO_MEDIA_FX, ID_TOOLS_VIDEO_MEDIA_FX},
        {ID_TRACK_VIEW_EVENT_PITCH_CENT_UP, ID_TRACK_VIEW_EVENT_PITCH_RESET},
        {ID_INSERT_AUDIO_CD_TRACK_REGION, ID_INSERT_AUDIO_CD_TRACK_REGION},
        {ID_INSERT_AUDIO_CD_TRACK_INDEX, ID_INSERT_AUDIO_CD_TRACK_INDEX},
        {ID_INSERT_COMMAND, ID_INSERT_COMMAND_LAST}, {ID_EDIT_CHANNELS_LEFT_ONLY, ID_EDIT_CHANNELS_BOTH},
        {ID_EDIT_GROUP_DELETE_ALL, ID_EDIT_GROUP_CUT_ALL},
        {ID_OPTIONS_RULER_FORMAT_SAMPLES, ID_OPTIONS_RULER_FORMAT_RUN_LAST},
        {ID_OPTIONS_RULER_FORMAT_FEET_AND_FRAMES_16MM, ID_OPTIONS_RULER_FORMAT_SMPTE_FILM_SYNC_IVTC},
    };
    for (const auto& r : kRanges)
        if (id >= r.first && id <= r.last)
            return true;
    return false;
}

} // namespace

void MainFrame_OnCommand(tMAINFRAME* frame, int id, HWND control, int kind)
{
    if (!frame)
        return;
    NKRESULT result = NK_S_FALSE;
    int context = CTX_OTHER;
    const wchar_t* detail = nullptr;
    wchar_t scriptPath[MAX_PATH] = L"";
    tPROJECT* project = g_CurrentProject;
    tTRACKVIEW* view = g_MainTrackView;
    HWND hwnd = frame->hwnd;
    // A command reports its own failure or one its routines recorded, not one left from before.
    NkErrorHandler_SetLastError(0);

    // Ranges first.
    if (id >= ID_INSERT_ENVELOPE_TRACK_FIRST && id <= ID_INSERT_ENVELOPE_TRACK_LAST) {
        if (TimelineHasFocus(frame)) {
            tTRACK* track;
            int word = FocusedTrackWord(id, &track);
            TrackView_ForwardCommand(word, track);
        }
    } else if (id >= ID_VIEW_ENVELOPE_TRACK_VOLUME && id <= ID_VIEW_VIDEO_ENVELOPES_PROJECT_KEYFRAMES) {
        TrackView_ForwardCommand(id, nullptr);
    } else if (id >= ID_SCRIPT_FIRST && id <= ID_SCRIPT_LAST) {
        context = CTX_SCRIPTS;
        ScriptTable_GetPath(id, scriptPath, MAX_PATH);
        if (scriptPath[0]) {
            detail = scriptPath;
            result = ScriptHost_RunScript(hwnd, scriptPath);
        }
    }

    TogglePrefOf(id);

    switch (id) {
    // Transport and cursor.
    case ID_TRANSPORT_PLAY: TrackView_TransportPlay(view, 0); OrGeneral(); break;
    case ID_TRANSPORT_STOP: TrackView_TransportStop(view, nullptr); OrGeneral(); break;
    case ID_TRANSPORT_PAUSE:
        TrackView_TransportPlayStopKeep(view);
        VideoPreview_RefreshIfShown();
        OrGeneral();
        break;
    case ID_TRANSPORT_REWIND:
    case ID_TRANSPORT_FASTFORWARD:
        if (kind == CMDKIND_KEYDOWN || kind == CMDKIND_REPEAT)
            TrackView_NudgeCursor(view, id == ID_TRANSPORT_REWIND ? -100 : 100, 0, 0);
        else if (kind == CMDKIND_KEYUP)
            TrackView_NudgeCursor(view, 0, 0, 1);
        break;
    case ID_TRANSPORT_STEP_BACK: TrackView_SetCursor(view, 0, 1); TrackView_ShowCursor(view, 0); break;
    case ID_TRANSPORT_STEP_FORWARD:
        TrackView_SetCursor(view, Dispatch_ProjectLength(project), 1);
        TrackView_ShowCursor(view, 0);
        break;
    case ID_TRANSPORT_PLAY_FROM_START: TrackView_TransportPlay(view, 1); OrGeneral(); break;
    case ID_TRANSPORT_RECORD: TrackView_TransportRecord(view, 0); OrGeneral(); break;
    case ID_TRANSPORT_LOOP_PLAYBACK: TrackView_ToggleLoop(view); OrGeneral(); break;
    case ID_TRANSPORT_PLAY_IN_REVERSE: TrackView_TransportPlay(view, 2); OrGeneral(); break;
    case ID_TRANSPORT_PLAY_TOGGLE: TrackView_TransportPlayStop(view, ShiftHeld() ? 1 : 0); OrGeneral(); break;

    // File.
    case IDCANCEL:
        CancelRunningJob();
        PumpMessages();
        break;
    case ID_FILE_NEW:
    case ID_FILE_CLOSE:
    case ID_FILE_NEW_QUICK:
        context = CTX_NEWPROJECT;
        if (Project_QuerySaveChanges(1, 0)) {
            Publish_DeleteTempMedia();
            result = NewProject(id == ID_FILE_NEW && !ShiftHeld() ? 1 : 0);
            OrGeneral();
        } else {
            result = NK_S_FALSE;
        }
        break;
    case ID_FILE_OPEN:
        context = CTX_OPEN;
        result = Cmd_OpenOrImport(frame, 0, 0);
        Publish_DeleteTempMedia();
        break;
    case ID_FILE_IMPORT_MEDIA:
        context = CTX_OPEN;
        result = Cmd_OpenOrImport(frame, 1, 1);
        if (NK_SUCCEEDED(result))
            MediaPoolWnd_Show(hwnd, 0);
        break;
    // Saving runs the project-file writer itself until the render code's save job exists.
    case ID_FILE_SAVE: context = CTX_SAVE; result = Cmd_SaveCommand(project, 0); break;
    case ID_FILE_SAVE_AS: context = CTX_SAVE; result = Cmd_SaveCommand(project, 1); break;
    case ID_FILE_RENDER_AS:
        if (Dispatch_TrackCount(project) > 0) {
            context = CTX_RENDER;
            result = SaveRender_Run(project, project, nullptr, 0, 0);
        }
        break;
    case ID_FILE_PROPERTIES: ProjectProps_Show(hwnd, 0, nullptr, project); break;
    case ID_FILE_EXIT: Publish_DeleteTempMedia(); PostMessageW(hwnd, WM_CLOSE, 0, 0); break;
    case ID_FILE_PUBLISH: context = CTX_SAVE; result = Cmd_Publish(frame, nullptr, 1); break;
    case ID_FILE_PUBLISH_SETUP: result = Cmd_PublishSetup(frame, 1); break;
    case ID_FILE_DOWNLOAD_MEDIA: Cmd_DownloadMedia(frame); break;
    case ID_FILE_GET_MEDIA_FROM_WEB: App_OpenProductPage(hwnd, L"Media"); break;
    case ID_FILE_CAPTURE_VIDEO: Cmd_StartCaptureApp(frame); break;
    case ID_FILE_GET_PHOTO: Cmd_GetPhoto(frame); break;
    case ID_FILE_MAKE_MOVIE:
    case ID_FILE_MAKE_MOVIE1: case ID_FILE_MAKE_MOVIE2: case ID_FILE_MAKE_MOVIE3: case ID_FILE_MAKE_MOVIE4:
        // The wizard's kind: 0 for the File menu's item, 1-4 for the four kinds after it.
        ExtCtl_NotifyModal(1, 0);
        result = MakeMovieWizard_Run(id == ID_FILE_MAKE_MOVIE ? 0 : id - ID_FILE_MAKE_MOVIE1 + 1, hwnd);
        ExtCtl_NotifyModal(0, 0);
        break;

    // Edit.
    case ID_EDIT_UNDO: case ID_EDIT_REDO: case ID_EDIT_UNDO_ALL: case ID_EDIT_CLEAR_EDIT_HISTORY:
        UndoHistory_OnCommand(id, kind);
        break;
    case ID_EDIT_CUT: SendToFocus(WM_CUT); break;
    case ID_EDIT_COPY: SendToFocus(WM_COPY); break;
    case ID_EDIT_PASTE: SendToFocus(WM_PASTE); break;
    case ID_EDIT_DELETE: SendToFocus(WM_CLEAR); break;
    case ID_EDIT_CROP:
        if (TimelineHasFocus(frame))
            SendMessageW(frame->timelineWindow, WM_COMMAND, ID_EDIT_CROP, 0);
        break;
    case ID_EDIT_SELECT_ALL:
        if (TimelineHasFocus(frame))
            SendMessageW(frame->timelineWindow, TVM_SELECTALL, ShiftHeld() ? 1 : 0, 0);
        else if (TrimmerHasFocus(frame))
            SendMessageW(Dispatch_SlotWindow(frame, SLOT_TRIMMER), TVM_SELECTALL, ShiftHeld() ? 1 : 0, 0);
        break;
    case ID_EDIT_PASTE_REPEAT: case ID_EDIT_PASTE_EVENT_ATTRIBUTES: case ID_EDIT_PASTE_INSERT:
        if (TimelineHasFocus(frame))
            SendMessageW(frame->timelineWindow, TVM_PASTESPECIAL,
                         id == ID_EDIT_PASTE_REPEAT ? 1 : id == ID_EDIT_PASTE_EVENT_ATTRIBUTES ? 2 : 0, 0);
        break;
    case ID_EDIT_LOCK_EVENTS:
        if (TimelineHasFocus(frame))
            SendMessageW(frame->timelineWindow, WM_COMMAND, ID_EDIT_EVENT_LOCK, 0);
        break;
    case ID_EDIT_DELETE_TRACKS: Cmd_DeleteTracks(project, nullptr); break;
    case ID_EDIT_RIPPLE_ALL: Ripple_Apply(project, 0x3002); break;
    case ID_EDIT_RIPPLE_ALL_AFFECTED:
        Ripple_Apply(project, Frame_GetPrefBool(PREF_DEFEATGROUPLOCK) ? 0x3005 : 0x7005);
        break;
    case ID_EDIT_RIPPLE_AFFECTED_TRACKS:
        Ripple_Apply(project, Frame_GetPrefBool(PREF_DEFEATGROUPLOCK) ? 0x3003 : 0x7003);
        break;
    case ID_INSERT_ENVELOPE_TRACK_VOLUME: case ID_INSERT_ENVELOPE_TRACK_PAN:
    case ID_INSERT_AUDIO_ENVELOPES_MUTE: case ID_INSERT_ENVELOPE_TRACK_COMPOSITE_LEVEL: case ID_INSERT_ENVELOPE_TRACK_FADE_TO_COLOR:
    case ID_INSERT_VIDEO_ENVELOPES_MOTION_BLUR_AMOUNT: case ID_INSERT_VIDEO_ENVELOPES_VIDEO_SUPERSAMPLING:
    case ID_INSERT_VIDEO_ENVELOPES_MUTE: {
        tTRACK* track;
        int word = FocusedTrackWord(id, &track);
        TrackView_ForwardCommand(word, track);
        break;
    }

    // Insert.
    case ID_INSERT_AUDIO_TRACK: result = TrackView_InsertTrack(DISPATCH_TRACK_AUDIO, -1); break;
    case ID_INSERT_VIDEO_TRACK: result = TrackView_InsertTrack(DISPATCH_TRACK_VIDEO, -1); break;
    case ID_INSERT_MARKER: case ID_INSERT_REGION:
        if (TimelineHasFocus(frame))
            SendMessageW(frame->timelineWindow, WM_COMMAND, static_cast<WPARAM>(id), 0);
        else if (TrimmerHasFocus(frame))
            SendMessageW(Dispatch_SlotWindow(frame, SLOT_TRIMMER), WM_COMMAND, static_cast<WPARAM>(id), 0);
        break;
    case ID_INSERT_AUDIO_BUS: {
        HCURSOR old = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        BusModel_AddStrip(project, 3, 0, 0, 1);
        SetCursor(old);
        break;
    }
    case ID_TOOLS_AUDIO_INSERT_FX:
        if (BusModel_GetFxCount(project) < 32)
            AssignableFx_InsertWithChooser(1);
        OrGeneral();
        break;
    case ID_TOOLS_AUDIO_REMOVE_FX:
        if (NK_SUCCEEDED(AssignableFx_RemoveDialog(hwnd)))
            OrGeneral();
        break;

    // View.
    case ID_VIEW_MINIMIZE_ALL_TRACKS: TrackList_MinimizeAllTracks(view, 1); break;
    case ID_VIEW_REBUILD_AUDIO_PEAKS: TrackView_ClampToProject(view, 1); break;
    case ID_VIEW_FOCUS_TO_TRACK_VIEW: TrackView_FocusPane(view, nullptr); break;
    case ID_VIEW_MINIMIZE_ALL:
    case ID_VIEW_TOGGLE_MINIMIZE_ALL: {
        int collapse = !(Frame_GetPrefBool(PREF_COLLAPSEBYCOMMAND) && Frame_GetPrefBool(PREF_DOCKCOLLAPSED));
        MainFrame_SetDockCollapsed(frame, collapse);
        TrackList_SetMinimized(view, collapse);
        break;
    }
    case ID_VIEW_TOGGLE_LABELS: case ID_VIEW_MINIMIZE_LABELS: TrackList_ToggleMinimized(view); break;
    case ID_VIEW_MINIMIZE_DOCK: case ID_VIEW_TOGGLE_DOCK:
        MainFrame_SetDockCollapsed(frame, !MainFrame_IsDockCollapsed());
        break;
    case ID_VIEW_NEXT: MainFrame_FocusNextWindow(frame); break;
    case ID_VIEW_PREV: MainFrame_FocusPrevWindow(frame); break;
    case ID_VIEW_STATUS_BAR: MainFrame_ToggleStatusBar(frame); break;
    case ID_VIEW_SHOW_KEYFRAME_RULER: case ID_VIEW_SHOW_VIDEO_RULER: case ID_VIEW_SHOW_COMMAND_RULER:
        TrackView_Refresh(view);
        break;
        // the ruler is toggled above
    case ID_VIEW_AUDIO_BUS_TRACKS: {
        bool wasOn = Frame_GetPrefBool(PREF_AUDIOBUSTRACKS);
        Frame_TogglePref(PREF_AUDIOBUSTRACKS);
        TrackView_Refresh(view);
        if (!wasOn)
            MixerStrip_NotifyData(BusModel_FindStrip(project, 2, 0), 1, 1);
        break;
    }
    case ID_VIEW_VIDEO_BUS_TRACK: Frame_TogglePref(PREF_VIDEOBUSTRACK); TrackView_Refresh(view); break;
    case ID_VIEW_EVENT_MEDIA_MARKERS:
        Frame_TogglePref(PREF_SHOWMEDIAMARKERS);
        TrackView_InvalidateAll(view, 0);
        OrGeneral();
        break;
    case ID_VIEW_SHOW_ENVELOPES: {
        bool on = !Frame_GetPrefBool(PREF_SHOWTRACKENV);
        Frame_SetPref(PREF_SHOWTRACKENV, on);
        Frame_SetPref(PREF_SHOWEVENTENV, on);
        TrackView_InvalidateAll(view, 0);
        OrGeneral();
        break;
    }
    case ID_VIEW_AUTO_HIDE_DOCK: {
        bool wasOn = Frame_GetPrefBool(PREF_AUTOHIDEDOCK);
        Frame_TogglePref(PREF_AUTOHIDEDOCK);
        if (wasOn && MainFrame_IsDockCollapsed())
            MainFrame_SetDockCollapsed(frame, 0);
        OrGeneral();
        break;
    }
    case ID_VIEW_EDGE_FRAMES_DURING_EDITS:
        Frame_TogglePref(PREF_EDGEFRAMES);
        VideoPreview_ShowFrame(-1, -1, 0, 1, 0);
        OrGeneral();
        break;
    case ID_VIEW_MIXER_PREVIEW_FADER: Mixer_TogglePreviewFader(); break;
    case ID_WINDOW_CAPTION1: case ID_WINDOW_CAPTION2: case ID_WINDOW_CAPTION3:
        if (frame->activeItem && frame->activeItem->hwnd)
            SendMessageW(frame->activeItem->hwnd, WM_SYSCOMMAND, static_cast<WPARAM>(id), 0);
        break;
    case ID_WINDOW_CLOSE_ACTIVE:
        for (int guard = 0; frame->activeItem && frame->activeItem->hwnd && guard < 64; ++guard)
            SendMessageW(frame->activeItem->hwnd, WM_CLOSE, 0, 0);
        break;
    case ID_WINDOW_CASCADE: SendMessageW(hwnd, WM_MDICASCADE, 0, 0); break;
    case ID_WINDOW_TILE_HORZ: case ID_WINDOW_TILE_VERT: SendMessageW(hwnd, WM_MDITILE, 0, 0); break;
    case ID_WINDOW_ARRANGE_ICONS: SendMessageW(hwnd, WM_MDIICONARRANGE, 0, 0); break;

    // Options.
    // The switches' preferences are toggled above; here what follows from them.
    case ID_OPTIONS_AUTO_CROSSFADE: case ID_OPTIONS_LOCK_ENVELOPES_TO_EVENTS:
    case ID_OPTIONS_IGNORE_EVENT_GROUPING: case ID_OPTIONS_QUICKFADE_AUDIO_EDITS:
    case ID_OPTIONS_DO_AUTO_RIPPLE:
        OrGeneral();
        break;
    case ID_OPTIONS_MUTE_ALL_AUDIO: Project_SetTypeSolo(project, 3); OrGeneral(); break;
    case ID_OPTIONS_MUTE_ALL_VIDEO: Project_SetTypeSolo(project, 2); OrGeneral(); break;
    case ID_OPTIONS_QUANTIZE_TO_FRAMES:
        TrackView_SetGridSpacing(view, Frame_GetPref(PREF_GRIDSPACING));
        OrGeneral();
        break;
    case ID_OPTIONS_ENABLE_SNAPPING:
    case ID_OPTIONS_SNAP_TO_GRID:
        TrackView_SetGridSpacing(view, Frame_GetPref(PREF_GRIDSPACING));
        InvalidateViews(frame);
        OrGeneral();
        break;
    case ID_OPTIONS_SNAP_TO_MARKERS: InvalidateViews(frame); OrGeneral(); break;
    case ID_OPTIONS_CUSTOMIZE_TOOLBAR: MainToolbar_Customize(); break;
    case ID_OPTIONS_PREFERENCES: result = ShowPreferences(hwnd, &g_Prefs, 0); OrGeneral(); break;
    case ID_OPTIONS_BYPASS_ALL_AUDIO_FX: App_ToggleAudioFxBypass(); break;
    case ID_OPTIONS_METRONOME:
        Metronome_Enable(Frame_GetPrefBool(PREF_METRONOME) ? 1 : 0);
        OrGeneral();
        break;
    case ID_SYNC_LISTEN_TO_MTC:
        context = CTX_MTCSYNC;
        result = Transport_ToggleExternalSync();
        OrGeneral();
        break;
    case ID_SYNC_GENERATE_MTC: context = CTX_MTCOUT; result = Transport_ToggleMtcOutput(); OrGeneral(); break;
    case ID_SYNC_GENERATE_MIDI:
        context = CTX_CLOCKOUT;
        result = Transport_ToggleClockOutput();
        OrGeneral();
        break;

    // Tools.
    case ID_TOOLS_VIDEO_OPEN_IN_IMAGE_EDITOR: case ID_TOOLS_AUDIO_OPEN_IN_AUDIO_EDITOR:
        if (frame->timelineWindow)
            SendMessageW(frame->timelineWindow, WM_COMMAND, static_cast<WPARAM>(id), 0);
        break;
    case ID_TOOLS_CLEAN_MEDIA_POOL: Cmd_RemoveUnusedMedia(project); break;
    case ID_TOOLS_RENDER_TO_NEW: result = Render_ToNewTrack(project, 0, 0); break;
    case ID_TOOLS_PREVIEW_IN_PLAYER:
        if (Dispatch_ProjectLength(project) != 0)
            result = Render_PreviewInPlayer(project, 0, 1);
        break;
    case ID_TOOLS_DELETE_PRERENDERED_VIDEO: result = PrerenderCache_CleanUpDialog(hwnd); break;
    case ID_TOOLS_VIDEO_VIDEO_TRACK_FX: case ID_TOOLS_VIDEO_TRACK_MOTION: case ID_TOOLS_AUDIO_EDIT_TRACK_FX: {
        tTRACK* track = App_GetFocusTrack();
        int want = id == ID_TOOLS_AUDIO_EDIT_TRACK_FX ? DISPATCH_TRACK_AUDIO : DISPATCH_TRACK_VIDEO;
        if (track && Dispatch_TrackType(track) == want)
            TrackList_PressTrackButton(view, track, id == ID_TOOLS_VIDEO_TRACK_MOTION ? 4 : 1, 1);
        break;
    }
    case ID_TOOLS_VIDEO_VIDEO_OUTPUT_FX:
        if (HWND preview = Dispatch_SlotWindow(frame, SLOT_VIDEOPREVIEW))
            SendMessageW(preview, WM_COMMAND, ID_PREVIEW_VIDEO_OUTPUT_FX, 0);
        else
            VideoFxWnd_Open(4, project, Project_GetCurrentOutputFx(project));
        break;
    case ID_TOOLS_PRERENDER_VIDEO: result = DeviceRender_Start(project, 1); break;
    case ID_TOOLS_PRINT_TO_TAPE: result = DeviceRender_Start(project, 0); break;
    case ID_TOOLS_BUILD_RAM_PREVIEW:
        if (VideoPreview_CanBuildRamPreview())
            VideoPreview_BuildRamPreview();
        break;
    case ID_TOOLS_RUN_SCRIPT: context = CTX_SCRIPTS; result = Cmd_RunScriptDialog(frame); break;
    case ID_TOOLS_RESCAN_SCRIPT_MENU: context = CTX_SCRIPTS; result = RebuildScriptMenu(); break;
    case ID_HELP_DEBUG_VALIDATE_CD_LAYOUT:
        if (ShiftHeld())
            CdLayout_AlignToSectors(nullptr, 1, 0, 0);
        CdLayout_AlignToSectors(nullptr, 0, 1, 0);
        TrackView_InvalidateAll(view, 0);
        break;
    case ID_HELP_DEBUG_FORCED_ALLOCATION_FAILURES: g_AppFlags ^= APPF_FAILALLOC; break;
    case ID_MIXER_DOWNMIX: Mixer_ToggleDownmix(); break;
    case ID_MIXER_DIM: Mixer_ToggleDim(); break;
    case ID_EDIT_DETAILS_COMMAND:
        if (HWND details = Dispatch_SlotWindow(frame, SLOT_EDITDETAILS))
            SendMessageW(details, WM_COMMAND, ID_EDIT_DETAILS_COMMAND, 0);
        break;

    // Help.
    case ID_HELP_CONTENTS: App_ContextHelp(1, hwnd, 0, 0); break;
    case ID_HELP_WHATS_THIS: HelpMode_Enter(frame); break;
    case ID_HELP_KEYBOARD: App_ContextHelp(1, hwnd, 1001, 15); break;
    case ID_HELP_GETTING_STARTED: break;
    case ID_HELP_PRODUCT_HOME_PAGE: App_OpenProductPage(hwnd, L"Home"); break;
    case ID_HELP_PRODUCT_NEWS: App_OpenProductPage(hwnd, L"News"); break;
    case ID_HELP_KNOWLEDGE_BASE: App_OpenProductPage(hwnd, L"FAQ"); break;
    case ID_HELP_PRODUCT_SUPPORT: App_OpenProductPage(hwnd, L"Support"); break;
    case ID_HELP_FEEDBACK: App_OpenProductPage(hwnd, L"Feedback"); break;
    case ID_HELP_CHECK_FOR_UPDATES: App_OpenProductPage(hwnd, L"Updates"); break;
    case ID_HELP_COMPANY_HOME_PAGE: Internet_BrowseWebPage(hwnd, 104); break;
    case ID_HELP_ABOUT: App_ShowAboutBox(hwnd); break;

    case ID_TOOLS_DISC_EXTRA: result = DiscCommand_Dispatch(hwnd, id); break;

    // Runs of commands, each one handler with the command's place in its run.
    default:
        if (id >= ID_VIEW_TOOLWINDOW_FIRST && id <= ID_VIEW_TOOLWINDOW_LAST) {
            ToggleToolWindow(frame, id, kind == CMDKIND_MENU ? 1 : 0);
        } else if (id >= ID_VIEW_TOOLBAR_FIRST && id <= ID_VIEW_TOOLBAR_LAST) {
            context = CTX_TOOLBARS;
            if (!Toolbar_Toggle(hwnd, id - ID_VIEW_TOOLBAR_FIRST))
                result = NK_E_OUTOFMEMORY;
            if (MainToolbar_Exists())
                OrGeneral();
        } else if (id >= ID_VIEW_SAVE_ARRANGEMENT_FIRST && id <= ID_VIEW_SAVE_ARRANGEMENT_LAST) {
            result = MainFrame_SaveLayout(frame, id - ID_VIEW_SAVE_ARRANGEMENT_FIRST);
        } else if (id >= ID_VIEW_USE_ARRANGEMENT_FIRST && id <= ID_VIEW_USE_ARRANGEMENT_LAST) {
            result = MainFrame_LoadLayout(frame, id - ID_VIEW_USE_ARRANGEMENT_FIRST);
        } else if (id >= ID_OPTIONS_GRID_FIRST && id <= ID_OPTIONS_GRID_LAST) {
            SetGridSpacing(g_GridSpacingTable[id - ID_OPTIONS_GRID_FIRST]);
        } else if (id >= ID_TOOLS_DISC_FIRST && id <= ID_TOOLS_DISC_LAST) {
            result = DiscCommand_Dispatch(hwnd, id);
        } else if (id >= ID_FILE_RECENT_FIRST && id <= ID_FILE_RECENT_LAST) {
            context = CTX_OPEN;
            result = RecentFiles_OpenEntry(hwnd, id - ID_FILE_RECENT_FIRST, &g_RecentFiles);
        } else if (id >= ID_EXTCTL_FIRST && id <= ID_EXTCTL_LAST) {
            context = CTX_CLOCKOUT;
            result = ExtCtl_OnMenuCommand(id);
            OrGeneral();
        } else if (IsTimelineCommand(id)) {
            TrackView_ForwardCommand(id, nullptr);
        }
        break;
    }
    (void)control;

    // One report at most: the command's own failure, or the one a routine recorded.
    NKRESULT e = NK_FAILED(result) ? result : Frame_GetLastError();
    if (NK_FAILED(e) || e == NK_S_SHOWMESSAGE)
        Frame_ErrorBox(nullptr, MB_ICONEXCLAMATION, context, e, detail, NK_SUCCEEDED(result) ? 1 : 0);
}
