// The hooks through which the document floor tells the engines and the windows, and the windows ask
// the shell: filled first thing at start-up, so that no model operation or window runs before them.
#include "shell/app.h"
#include "shell/file_commands.h"
#include "shell/frame_drop.h"
#include "shell/app_loop.h"
#include "shell/toolbars.h"

#include "audio/engine/engine_host.h"
#include "audio/record/recorded_files.h"
#include "editing/clipboard.h"
#include "mediapool/mediapool.h"
#include "editing/editing.h"
#include "shell/extctl_trackview.h"
#include "model/app_state.h"
#include "shell/track_commands.h"
#include "shell/track_defaults.h"
#include "editing/main_timeline.h"
#include "framework/select_one.h"
#include "media/media_meta_readers.h"
#include "media/open_list.h"
#include "mixer/mixer.h"
#include "motion/motion_lanes.h"
#include "model/model_hooks.h"
#include "model/video_ctx.h"
#include "nkerror.h"
#include "nkhelp.h"
#include "nkplugin.h"
#include "plugins/videofx/video_fx_wnd.h"
#include "preview/trimmer.h"
#include "preview/video_preview.h"
#include "script/script_host.h"
#include "shell/cmdline.h"
#include "shell/current_project.h"
#include "shell/mainframe.h"
#include "shell/mainframe_dock.h"
#include "shell/mainframe_glue.h"
#include "shell/mainframe_menu.h"
#include "shell/script_glue.h"
#include "timeline/timeline.h"
#include "audio/engine/track_fx.h"
#include "transport/transport.h"
#include "include/prefs.h"
#include "shell/preferences.h"
#include "transport/transport_hooks.h"
#include "transport/extctl.h"
#include "tracks/composite_modes.h"
#include "tracks/record_input.h"
#include "editing/timeline_edits.h"
#include "shell/app_programs.h"
#include "shell/time_display.h"
#include "shell/mainframe_status.h"
#include "timeline/trackview.h"
#include "tracks/header_sliders.h"
#include "tracks/record_arm.h"
#include "video/video_engine.h"

#include <cwchar>
#include <initializer_list>

namespace {

// The model calls this through its hook. SendMessageW returns only after the window has handled
// WM_CLOSE, so both windows have had their say before the model goes on.
void CloseEventWindows()
{
    // The hooks are installed independently of the frame, so having no frame is an ordinary state
    // with nothing to close.
    if (!g_MainFrame)
        return;
    for (uint32_t slot : {SLOT_VIDEOFX, SLOT_VIDEOMOTION}) {
        tDOCKITEM* item = g_MainFrame->slots[slot];
        // A slot can be empty, or hold an item whose window does not exist; both are passed over.
        if (item && item->hwnd)
            SendMessageW(item->hwnd, WM_CLOSE, 0, 0);
    }
}

void ClearMainClipboard()
{
    // The clipboard is reached through the main timeline, so without one there is nothing to
    // clear.
    if (g_MainTrackView)
        TrackView_ClearClipboard(g_MainTrackView);
}

HWND DockItemWindow(const tDOCKITEM* item)
{
    // The item is not checked: callers must pass one that exists.
    return item->hwnd;
}

bool FrameOpen()
{
    return g_MainFrame != nullptr;
}

HWND FrameWindow()
{
    return g_hFrame;
}

HWND NotifyWindow()
{
    return g_NotifyWnd;
}

// There is room for one idle hook. Setting a second returns 0 and leaves the first in place, while
// a null function clears the hook whoever set it and returns 1.
int SetIdleHook(int (*fn)(MSG*, void*), void* data)
{
    return App_SetIdleHook(fn, data);
}

// Function and data must both match, so two windows that share one callback are still told apart.
// Asking here before clearing keeps a window from removing a hook that is not its own.
bool IsIdleHook(int (*fn)(MSG*, void*), void* data)
{
    return g_IdleHook.fn == fn && g_IdleHook.data == data;
}

// One window at a time is tracked, and a new one replaces the old without notice. The message loop
// resets the owner to null before it dispatches the leave message, so a window must register again
// to hear of the next leave.
void SetMouseLeaveOwner(HWND window)
{
    g_MouseLeaveWnd = window;
}

HWND GetMouseLeaveOwner()
{
    return g_MouseLeaveWnd;
}

// The periodic callback is a single slot, shared with the auto-save tick: a second function is
// refused with 0 until the first is cleared with null. The first call falls due at once, later
// ones after periodMs.
int SetPeriodic(PFNTRANSPORTPERIODIC fn, DWORD periodMs, void* data)
{
    return App_SetPeriodicCallback(fn, periodMs, data);
}

// Only the function is returned, without its data or period, which is enough to see who holds the
// slot.
PFNTRANSPORTPERIODIC GetPeriodic()
{
    return g_Periodic.fn;
}

tTRACKVIEW* MainView()
{
    return g_MainTrackView;
}

void SetCursor(tTRACKVIEW* view, int64_t time, int flags)
{
    TrackView_SetCursor(view, time, flags);
}

void ShowCursor(tTRACKVIEW* view, int centre)
{
    TrackView_ShowCursor(view, centre);
}

int64_t GetCursor(tTRACKVIEW* view)
{
    return TrackView_GetCursor(view);
}

// The selection a transport run plays within, and the loop switch.
void GetSelectionLoop(tTRACKVIEW* view, int64_t* start, int64_t* length, int32_t* loop)
{
    // The -1 presets make a range that was not filled in read as no selection. A start of 500 with
    // length 200 is passed on as it is; 500 with length 0 becomes -1 and -1. The loop switch is
    // reported either way.
    int64_t s = -1, n = -1;
    TrackView_GetSelectionRange(view, &s, &n);
    *start = n > 0 ? s : -1;
    *length = n > 0 ? n : -1;
    *loop = (view->state & TVS_LOOP) ? 1 : 0;
}

// The transport's view of the frame and the main timeline.
void InstallTransportHooks()
{
    // Zeroed first, so a member that is not assigned below is null and not a stray value.
    tTRANSPORTHOOKS hooks = {};
    hooks.pfnFrameWindow = FrameWindow;
    hooks.pfnSetPeriodic = SetPeriodic;
    hooks.pfnGetPeriodic = GetPeriodic;
    // Auto-save uses the same periodic slot as the transport. Switching it on does nothing while
    // another callback is registered, so the transport's callback has to be cleared first;
    // switching it off removes only the auto-save tick.
    hooks.pfnEnableAutoSave = App_EnableAutoSaveTimer;
    hooks.pfnUpdateStatusBar = UpdateStatusBar;
    hooks.pfnUpdateTimeDisplay = TimeDisplay_Update;
    hooks.pfnErrorBox = [](HWND owner, UINT style, int context, int32_t result, const wchar_t* detail, int fromLast) {
        Frame_ErrorBox(owner, style, context, result, detail, fromLast);
    };
    hooks.pfnMainView = MainView;
    hooks.pfnBeginPlayback = TrackView_BeginPlayback;
    hooks.pfnEndPlayback = TrackView_EndPlayback;
    hooks.pfnSetPlayPosition = TrackView_SetPlayPosition;
    hooks.pfnGetCursor = GetCursor;
    hooks.pfnSetCursor = SetCursor;
    hooks.pfnShowCursor = ShowCursor;
    hooks.pfnGetSelectionLoop = GetSelectionLoop;
    hooks.pfnFollowPlayPosition = VideoFxWnd_FollowPlayPosition;
    // Track headers and mixer are given the same time, so their automated controls show the same
    // moment.
    hooks.pfnUpdateAutomatedControls = [](tTRACKVIEW* view, int64_t time) {
        TrackList_UpdateAutomatedControls(view, time, 0);
        MixerWnd_UpdateAutomatedControls(time, 0);
    };
    hooks.pfnUpdateInputMeters = [](tTRACKVIEW* view) { (void)TrackList_UpdateInputMeters(view, -1); };
    hooks.pfnUpdateMixerMeters = MixerWnd_UpdateMeters;
    // The main timeline is looked up when the rate changes, not when the hook is installed.
    hooks.pfnSetRateDisplay = [](double rate) { TrackList_SetRateDisplay(g_MainTrackView, rate); };
    hooks.pfnDisarmAllTracks = TrackList_DisarmAllTracks;
    hooks.pfnGetTimeFormat = App_GetTimeFormat;
    hooks.pfnVideoPreviewSetPlayRange = [](int loop, int64_t start, int64_t loopStart, int64_t loopLength) {
        VideoPreview_SetPlayRange(loop, start, loopStart, loopLength);
    };
    hooks.pfnShowSyncPreferences = [](HWND owner) { (void)ShowPreferences(owner, &g_Prefs, PREFPAGE_SYNC); };
    Transport_SetHooks(&hooks);
    tEXTCTLHOOKS ext = {};
    // Translates the external control's operation numbers into calls on the main timeline. With no
    // timeline, or for an unknown operation, it answers 0, so the caller cannot tell such a
    // request from one that succeeded.
    ext.pfnViewTransport = [](int32_t op) -> NKRESULT {
        tTRACKVIEW* view = g_MainTrackView;
        if (!view)
            return 0;
        switch (op) {
        case EXTCTLVIEW_PLAY: return TrackView_TransportPlay(view, 0);
        case EXTCTLVIEW_STOP: return TrackView_TransportStop(view, nullptr);
        // This branch has no result to pass on and reports 0.
        case EXTCTLVIEW_PAUSE: TrackView_TransportStopKeep(view); return 0;
        case EXTCTLVIEW_RECORD: return TrackView_TransportRecord(view, 0);
        case EXTCTLVIEW_STOPRECORD: return TrackView_StopTransport(view, 0);
        case EXTCTLVIEW_TOGGLELOOP: return TrackView_ToggleLoop(view);
        default: return 0;
        }
    };
    // Target 99 gives the main timeline's window and 4 the video preview's. Any other number gives
    // null, as does 99 while there is no timeline.
    ext.pfnTargetWindow = [](int32_t target) -> HWND {
        if (target == 99)
            return g_MainTrackView ? g_MainTrackView->hwnd : nullptr;
        return target == 4 ? VideoPreview_GetWindow() : nullptr;
    };
    ext.pfnInsertTrack = [](int32_t type) -> NKRESULT { return TrackView_InsertTrack(type, -1); };
    // Here and in the two hooks below, the project is read at the time of the call, so a command
    // acts on whichever project is current then.
    ext.pfnDeleteTrack = [](tTRACK* track) -> NKRESULT { return Cmd_DeleteTracks(g_CurrentProject, track); };
    ext.pfnSetRecordInput = [](tTRACK* track, int32_t port, int32_t channelMode) -> NKRESULT {
        return Track_SetRecordInput(g_CurrentProject, track, port, channelMode);
    };
    ext.pfnSetInputMonitorMode = [](tTRACK* track, int32_t mode) -> NKRESULT {
        return Cmd_SetInputMonitorMode(g_CurrentProject, track, mode, 0);
    };
    ext.pfnTrackView = Shell_ExtCtlTrackView;
    // Read on each call: a handle copied at installation would stay at the value it had then, even
    // if the store were opened later.
    ext.pfnPrefStore = [] { return g_hPrefStore; };
    ExtCtl_SetHooks(&ext);
    tRECORDEDFILESHOOKS files = {};
    // Gives null while there is no frame, so a message box may have to do without an owner.
    files.pfnOwner = FrameWindow;
    files.pfnErrorBox = [](HWND owner, UINT style, int context, int32_t result, const wchar_t* detail, int fromLast) {
        Frame_ErrorBox(owner, style, context, result, detail, fromLast);
    };
    files.pfnMsgBox = Frame_MsgBox;
    RecordedFiles_Install(&files);
}

} // namespace

// Fills one table per engine or subsystem and hands each over. The lambdas adapt signatures or
// look up the frame, timeline and project when called, so none of these needs to exist yet at
// installation.
void App_InstallModelHooks()
{
    tMODELHOOKS hooks = {};
    hooks.pfnCloseEventWindows = CloseEventWindows;
    hooks.pfnClearClipboard = ClearMainClipboard;
    hooks.pfnTrimmerSuspendMedia = Trimmer_SuspendMedia;
    hooks.pfnTrimmerHoldsMedia = Trimmer_HoldsMedia;
    hooks.pfnScriptFlagChange = ScriptHost_FlagChange;
    hooks.pfnExtCtlNotify = ExtCtl_Notify;
    hooks.pfnVideoCachePause = VideoCache_Pause;
    hooks.pfnVideoCacheResume = VideoCache_Resume;
    hooks.pfnVideoOutputCount = VideoEngine_GetVideoOutputCount;
    hooks.pfnPrerenderCreateLists = PrerenderCache_CreateLists;
    hooks.pfnPrerenderFreeLists = PrerenderCache_FreeLists;
    hooks.pfnPrerenderInvalidateTrack = PrerenderCache_InvalidateTrack;
    hooks.pfnCompositeTreeFree = CompositeTree_Free;
    hooks.pfnCompositeTreeRebuild = CompositeTree_RebuildProjectTree;
    hooks.pfnTrackAudioCreate = TrackAudio_CreateEngineState;
    hooks.pfnTrackAudioFree = TrackAudio_FreeEngineState;
    hooks.pfnTransportIsRecording = [] { return Transport_IsRecording(); };
    // The transport gets the longer of the given length and the timeline's extent. A length of 600
    // with an extent of 900 sets 900; without a timeline the extent counts as 0 and 600 is set.
    hooks.pfnTransportSetLength = [](int64_t length) {
        const int64_t extent = g_MainTrackView ? TrackView_GetTimeExtent(g_MainTrackView) : 0;
        Transport_SetLength(extent > length ? extent : length);
    };
    // The context becomes part of the sentence: anything but "TrackFx" follows "failed while", so
    // it must be worded to fit, such as "loading its settings". A null context reads "it was
    // called".
    hooks.pfnReportPlugInFault = [](const wchar_t* context, const GUID* clsid, uint32_t code) {
        // This text stays when there is no class id or the lookup does not return 0. The
        // initializer also zeroes the rest of the array, so a name cut at 63 characters still ends
        // in a null.
        wchar_t name[64] = L"(Unregistered)";
        tNKPLUGINNODE node;
        if (clsid && NkPlugIn_FindNode(NKPLUGINLIST_AUDIO, clsid, &node) == 0)
            wcsncpy(name, node.szName, 63);
        // The release of a chain's entry names its chain; every other call names what it did.
        if (context && std::wcscmp(context, L"TrackFx") == 0)
            NkMsgBox(nullptr, MB_OK | MB_ICONWARNING,
                     L"The plug-in \"%s\" failed while it was being released (%s, exception 0x%08X). It was "
                     L"taken out of the chain.",
                     name, context, code);
        else
            NkMsgBox(nullptr, MB_OK | MB_ICONWARNING,
                     L"The plug-in \"%s\" failed while %s (exception 0x%08X). It is bypassed, and what was "
                     L"saved of it is kept.",
                     name, context ? context : L"it was called", code);
    };
    hooks.pfnTrackViewInvalidateAll = [] {
        if (g_MainTrackView)
            TrackView_InvalidateAll(g_MainTrackView, 0);
    };
    hooks.pfnSurroundPannerDropTrack = SurroundPanner_DropTrack;
    hooks.pfnTrackHoldRendering = TrackAudio_HoldRendering;
    hooks.pfnTransportIsPlaying = [] { return Transport_IsPlaying() != 0; };
    hooks.pfnTrackRebuildFxGraph = TrackAudio_RebuildLiveFxGraph;
    hooks.pfnTrackCountFxGraph = TrackAudio_CountLiveFxPlugIns;
    // The question is owned by the timeline's window, or by none when there is no timeline.
    hooks.pfnConfirmMotionDimension = [](tTRACK* track, int to3D) {
        return TrackMotion_ConfirmDimensionSwitch(g_MainTrackView ? g_MainTrackView->hwnd : nullptr, track, to3D);
    };
    hooks.pfnShowMediaProperties = [](tMEDIA* media) { (void)MediaProperties_Show(FrameWindow(), media, 0); };
    Model_SetHooks(&hooks);
    MotionLanes_Install();
    tMEDIAGENHOOKS generated = {};
    generated.pfnReleaseEditorTargets = MainFrame_ReleaseEditorTargets;
    MediaGen_SetHooks(&generated);
    // Static, unlike the other tables here, so a pointer to it remains valid after this function
    // returns.
    static const tVIDEOCTXHOOKS videoCtxHooks = {VideoEngine_BuildContext, VideoEngine_ReleaseContext};
    VideoCtx_SetHooks(&videoCtxHooks);
    tVIDEOENGINEHOOKS engineHooks = {};
    engineHooks.pfnFrameWindow = FrameWindow;
    // The slot may still hold the handle of a destroyed window, so IsWindow is asked too. The
    // answer is 1 only when frame, item, handle and window all exist.
    engineHooks.pfnPreviewWindowExists = [] {
        const tDOCKITEM* item = g_MainFrame ? g_MainFrame->slots[SLOT_VIDEOPREVIEW] : nullptr;
        return item && item->hwnd && IsWindow(item->hwnd) ? 1 : 0;
    };
    // Posted, not sent: the caller goes on at once, and the transport stops later, when the
    // frame's message is processed. Without a frame the request is dropped.
    engineHooks.pfnRequestStop = [] {
        if (HWND frame = FrameWindow())
            PostMessageW(frame, TRANSPORTMSG_STOPREQUEST, 0, 0);
    };
    VideoEngine_SetHooks(&engineHooks);
    InstallTransportHooks();
    App_InstallScriptHooks();
    App_InstallScriptPlugInHooks();
    App_InstallProjectPropsHooks();
}

// Gives the windows their way into the shell: docking, menus, drag and drop, message boxes and the
// loop's single-owner slots. It then installs the help text source and the dialog, job and CD
// hooks, so one call covers them all.
void App_InstallWindowHooks()
{
    tWINDOWHOOKS hooks = {};
    hooks.pfnDockItemCreate = DockItem_Create;
    hooks.pfnDockItemWindow = DockItemWindow;
    hooks.pfnDockItemData = [](const tDOCKITEM* item) { return item->data; };
    // The slot is checked before it is used as an index. Being unsigned, a negative number passed
    // in becomes a large one and gives null as well.
    hooks.pfnDockItemOfSlot = [](uint32_t slot) {
        return g_MainFrame && slot < SLOT_COUNT ? g_MainFrame->slots[slot] : nullptr;
    };
    hooks.pfnSetModelessDialog = App_SetModelessDialog;
    // Clears the registration only if it still belongs to this window, so a dialog that closes
    // late cannot unregister the one that took its place. Clearing also drops the key filter
    // window.
    hooks.pfnReleaseModelessDialog = [](HWND wnd) {
        if (g_ModelessDialog == wnd)
            App_SetModelessDialog(nullptr);
    };
    hooks.pfnDockItemBeginFilledPaint = DockItem_BeginFilledPaint;
    hooks.pfnDockItemDrawEmptyText = DockItem_DrawEmptyText;
    // Bits are only added, and the whole new value is returned: flags 0x1 with bits 0x4 give 0x5.
    hooks.pfnDockItemAddState = [](tDOCKITEM* item, uint32_t bits) { return item->flags |= bits; };
    hooks.pfnDockItemActivate = DockItem_Activate;
    hooks.pfnDockItemSavePlacement = DockItem_SavePlacement;
    hooks.pfnDockItemLoadPlacement = DockItem_LoadPlacement;
    hooks.pfnDockItemSetClientSize = DockItem_SetClientSize;
    hooks.pfnLoadString = Frame_LoadString;
    hooks.pfnReadMetricBlock = Frame_ReadMetricBlock;
    hooks.pfnWriteMetricBlock = Frame_WriteMetricBlock;
    hooks.pfnTimeChanged = TimeDisplay_Update;
    hooks.pfnOpenInAudioEditor = App_OpenInAudioEditor;
    hooks.pfnOpenInImageEditor = App_OpenInImageEditor;
    // The windows' hook has no fromLast argument, so 0 is passed for it.
    hooks.pfnErrorBox = [](HWND owner, UINT style, int context, NKRESULT result, const wchar_t* detail) {
        Frame_ErrorBox(owner, style, context, result, detail, 0);
    };
    hooks.pfnMsgBox = Frame_MsgBox;
    hooks.pfnToolbarButtons = Toolbar_GetButtonRecords;
    hooks.pfnToolbarCommandText = Toolbar_GetCommandText;
    hooks.pfnFrameOpen = FrameOpen;
    hooks.pfnFrameWindow = FrameWindow;
    hooks.pfnNotifyWindow = NotifyWindow;
    hooks.pfnSetIdleHook = SetIdleHook;
    hooks.pfnIsIdleHook = IsIdleHook;
    hooks.pfnSetMouseLeaveOwner = SetMouseLeaveOwner;
    hooks.pfnGetMouseLeaveOwner = GetMouseLeaveOwner;
    hooks.pfnMenuAddButtons = MainFrame_MenuAddButtons;
    hooks.pfnMenuFreeButtons = MainFrame_MenuFreeButtons;
    hooks.pfnMenuOwnerDraw = MainFrame_MenuOwnerDraw;
    // Here and in the other drop hooks the list arrives as an untyped pointer and is cast without
    // a check: it must be a tNKLIST. The frame is passed on even when it is null.
    hooks.pfnDropSiteDragEnter = [](void* list, int slot) {
        return DropSite_DragEnter(g_MainFrame, static_cast<tNKLIST*>(list), slot);
    };
    hooks.pfnDropSiteDragOver = [](void* list, int x, int y) {
        return DropSite_DragOver(g_MainFrame, static_cast<tNKLIST*>(list), x, y);
    };
    hooks.pfnDropSiteDragLeave = [] { DropSite_DragLeave(g_MainFrame); };
    hooks.pfnDropSiteDrop = [](void* list, int x, int y, int right) {
        return DropSite_Drop(g_MainFrame, static_cast<tNKLIST*>(list), x, y, right);
    };
    hooks.pfnOpenFileList = [](void* openList) {
        auto* list = static_cast<tNKLIST*>(openList);
        // A failure is reported under the first file's path, even if a later file caused it; an
        // empty list gives an empty name.
        const tOPENLISTENTRY* first = OpenList_GetCount(list) > 0 ? OpenList_GetEntry(list, 0) : nullptr;
        return Cmd_ReportFailure(Cmd_OpenFileList(list), FILECTX_OPEN, first ? first->szPath : L"");
    };
    hooks.pfnReplaceOrRenameMedia = [](tMEDIA* media, int32_t* mediaId, const wchar_t* newName, int withUndo) {
        return Cmd_ReplaceOrRenameMedia(g_CurrentProject, media, mediaId, newName, withUndo);
    };
    hooks.pfnSetDefaultTrackProperties = [](tTRACK* track) { (void)Cmd_SetDefaultTrackProperties(track); };
    Windows_SetHooks(&hooks);
    // App_HelpText builds the "keyboard" text when asked, so the page shows the keys as they are
    // bound at that moment.
    NkHelp_SetTextSource(App_HelpText);
    App_InstallSelectOneHooks();
    App_InstallJobHooks();
    App_InstallCdHooks();
}

// Lends the dialog the shell's modal loop. App_EndModal stores the result and ends or hides the
// window; App_RunModalLoop notices that, takes the stored result and destroys the window. Modal
// loops do not nest: starting one while g_ModalWnd is set returns -1.
void App_InstallSelectOneHooks()
{
    tSELECTONEHOOKS hooks = {};
    hooks.pfnRunModalLoop = App_RunModalLoop;
    hooks.pfnEndModal = App_EndModal;
    hooks.pfnModalWindow = [] { return g_ModalWnd; };
    hooks.pfnSetModelessDialog = App_SetModelessDialog;
    // The callers' data items are takes.
    hooks.pfnPreviewStart = [](void* item) {
        (void)Transport_EndPreview(1);
        // The previous preview has been ended by now, so a new choice replaces the old sound.
        // Fields not set below stay zero.
        tPREVIEWREQUEST request = {};
        // The cast is unchecked, so a dialog using these hooks must have takes as its items.
        request.pTake = static_cast<tTAKE*>(item);
        // Has to be set explicitly, since the zeroed request would otherwise ask for a rate of 0.
        request.dRate = 1.0;
        (void)Transport_StartPreview(&request);
    };
    hooks.pfnPreviewStop = [] { (void)Transport_EndPreview(1); };
    SelectOneDlg_SetHooks(&hooks);
}
