// The main command dispatcher: every menu item, toolbar button, global key and command-line command
// that no tool window handles itself arrives here, and a failure is reported once at the end.
#include "shell/dispatch.h"

#include <wchar.h>

#include "include/prefs.h"
#include "jobs.h"
#include "media/media_frame.h"
#include "model/model_frame.h"
#include "nkerror.h"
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
    {32309, 10192}, {32310, 10062}, {32305, 10528}, {32311, 10193}, {32783, 10350},
    {32176, 10386}, {32177, 10366}, {32174, 10025}, {32315, 10251}, {32550, 10628},
};
const tPREFCOMMAND g_RulerToggles[3] = {{32307, 10094}, {32308, 10132}, {32304, 10234}};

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
    case 32219: return ExplorerWnd_Show(f, close);
    case 32220: return Trimmer_Show(f, close);
    case 32221: return MixerWnd_Show(f, close, 1);
    case 32222: return VideoPreview_Show(f, close);
    case 32223: return MediaPoolWnd_Show(f, close);
    case 32224: return EditDetails_Show(f, close);
    case 32225: return TransitionsWnd_Show(f, close);
    case 32226: return VideoFxBrowser_Show(f, close);
    case 32227: return MediaGenBrowser_Show(f, close);
    case 32228: return PlugInManager_Show(f, close);
    case 32229: return Scopes_Show(f, close);
    case 32230: return SurroundPanner_Show(f, 0);
    case 32231: return AudioPluginWnd_Show(f, close);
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
        {16462, 16462}, {32178, 32181}, {32184, 32184}, {32197, 32198}, {32300, 32300}, {32319, 32324},
        {32327, 32328}, {32331, 32331}, {32337, 32339}, {32341, 32342}, {32346, 32346}, {32349, 32349},
        {32357, 32357}, {32360, 32364}, {32368, 32370}, {32500, 32503}, {32506, 32506}, {32535, 32539},
        {32545, 32545}, {32557, 32565}, {32629, 32629}, {32631, 32631}, {32720, 32721}, {32906, 32912},
        {33078, 33079}, {44501, 44513}, {44516, 44519},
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
    if (id >= 40203 && id <= 40261) {
        if (TimelineHasFocus(frame)) {
            tTRACK* track;
            int word = FocusedTrackWord(id, &track);
            TrackView_ForwardCommand(word, track);
        }
    } else if (id >= 40100 && id <= 40195) {
        TrackView_ForwardCommand(id, nullptr);
    } else if (id >= 40300 && id <= 40500) {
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
    case 31001: TrackView_TransportPlay(view, 0); OrGeneral(); break;
    case 31002: TrackView_TransportStop(view, nullptr); OrGeneral(); break;
    case 31003: TrackView_TransportPlayStopKeep(view); VideoPreview_RefreshIfShown(); OrGeneral(); break;
    case 31004:
    case 31007:
        if (kind == CMDKIND_KEYDOWN || kind == CMDKIND_REPEAT)
            TrackView_NudgeCursor(view, id == 31004 ? -100 : 100, 0, 0);
        else if (kind == CMDKIND_KEYUP)
            TrackView_NudgeCursor(view, 0, 0, 1);
        break;
    case 31005: TrackView_SetCursor(view, 0, 1); TrackView_ShowCursor(view, 0); break;
    case 31006: TrackView_SetCursor(view, Dispatch_ProjectLength(project), 1); TrackView_ShowCursor(view, 0); break;
    case 31008: TrackView_TransportPlay(view, 1); OrGeneral(); break;
    case 31010: TrackView_TransportRecord(view, 0); OrGeneral(); break;
    case 31015: TrackView_ToggleLoop(view); OrGeneral(); break;
    case 31016: TrackView_TransportPlay(view, 2); OrGeneral(); break;
    case 31017: TrackView_TransportPlayStop(view, ShiftHeld() ? 1 : 0); OrGeneral(); break;

    // File.
    case IDCANCEL:
        CancelRunningJob();
        PumpMessages();
        break;
    case 32129:
    case 32131:
    case 32155:
        context = CTX_NEWPROJECT;
        if (Project_QuerySaveChanges(1, 0)) {
            Publish_DeleteTempMedia();
            result = NewProject(id == 32129 && !ShiftHeld() ? 1 : 0);
            OrGeneral();
        } else {
            result = NK_S_FALSE;
        }
        break;
    case 32130: context = CTX_OPEN; result = Cmd_OpenOrImport(frame, 0, 0); Publish_DeleteTempMedia(); break;
    case 32866:
        context = CTX_OPEN;
        result = Cmd_OpenOrImport(frame, 1, 1);
        if (NK_SUCCEEDED(result))
            MediaPoolWnd_Show(hwnd, 0);
        break;
    // Saving runs the project-file writer itself until the render code's save job exists.
    case 32132: context = CTX_SAVE; result = Cmd_SaveCommand(project, 0); break;
    case 32133: context = CTX_SAVE; result = Cmd_SaveCommand(project, 1); break;
    case 32134:
        if (Dispatch_TrackCount(project) > 0) {
            context = CTX_RENDER;
            result = SaveRender_Run(project, project, nullptr, 0, 0);
        }
        break;
    case 32141: ProjectProps_Show(hwnd, 0, nullptr, project); break;
    case 32142: Publish_DeleteTempMedia(); PostMessageW(hwnd, WM_CLOSE, 0, 0); break;
    case 32156: context = CTX_SAVE; result = Cmd_Publish(frame, nullptr, 1); break;
    case 32157: result = Cmd_PublishSetup(frame, 1); break;
    case 32158: Cmd_DownloadMedia(frame); break;
    case 40047: App_OpenProductPage(hwnd, L"Media"); break;
    case 32186: Cmd_StartCaptureApp(frame); break;
    case 32865: Cmd_GetPhoto(frame); break;
    case 32864: ExtCtl_NotifyModal(1, 0); result = MakeMovieWizard_Run(0, hwnd); ExtCtl_NotifyModal(0, 0); break;
    case 32876: ExtCtl_NotifyModal(1, 0); result = MakeMovieWizard_Run(1, hwnd); ExtCtl_NotifyModal(0, 0); break;
    case 32877: ExtCtl_NotifyModal(1, 0); result = MakeMovieWizard_Run(2, hwnd); ExtCtl_NotifyModal(0, 0); break;
    case 32878: ExtCtl_NotifyModal(1, 0); result = MakeMovieWizard_Run(3, hwnd); ExtCtl_NotifyModal(0, 0); break;
    case 32879: ExtCtl_NotifyModal(1, 0); result = MakeMovieWizard_Run(4, hwnd); ExtCtl_NotifyModal(0, 0); break;

    // Edit.
    case 32159: case 32160: case 32193: case 32194: UndoHistory_OnCommand(id, kind); break;
    case 32162: SendToFocus(WM_CUT); break;
    case 32163: SendToFocus(WM_COPY); break;
    case 32164: SendToFocus(WM_PASTE); break;
    case 32166: SendToFocus(WM_CLEAR); break;
    case 32165:
        if (TimelineHasFocus(frame))
            SendMessageW(frame->timelineWindow, WM_COMMAND, 32165, 0);
        break;
    case 32167:
        if (TimelineHasFocus(frame))
            SendMessageW(frame->timelineWindow, 32521, ShiftHeld() ? 1 : 0, 0);
        else if (TrimmerHasFocus(frame))
            SendMessageW(Dispatch_SlotWindow(frame, SLOT_TRIMMER), 32521, ShiftHeld() ? 1 : 0, 0);
        break;
    case 32172: case 32187: case 32195:
        if (TimelineHasFocus(frame))
            SendMessageW(frame->timelineWindow, 32519, id == 32172 ? 1 : id == 32187 ? 2 : 0, 0);
        break;
    case 32173:
        if (TimelineHasFocus(frame))
            SendMessageW(frame->timelineWindow, WM_COMMAND, 32349, 0);
        break;
    case 32182: Cmd_DeleteTracks(project, nullptr); break;
    case 32190: Ripple_Apply(project, 0x3002); break;
    case 32191: Ripple_Apply(project, Frame_GetPrefBool(PREF_DEFEATGROUPLOCK) ? 0x3005 : 0x7005); break;
    case 32192: Ripple_Apply(project, Frame_GetPrefBool(PREF_DEFEATGROUPLOCK) ? 0x3003 : 0x7003); break;
    case 40200: case 40201: case 40202: case 40262: case 40263: case 40264: case 40265: case 40266: {
        tTRACK* track;
        int word = FocusedTrackWord(id, &track);
        TrackView_ForwardCommand(word, track);
        break;
    }

    // Insert.
    case 32169: result = TrackView_InsertTrack(DISPATCH_TRACK_AUDIO, -1); break;
    case 32170: result = TrackView_InsertTrack(DISPATCH_TRACK_VIDEO, -1); break;
    case 32465: case 32491:
        if (TimelineHasFocus(frame))
            SendMessageW(frame->timelineWindow, WM_COMMAND, static_cast<WPARAM>(id), 0);
        else if (TrimmerHasFocus(frame))
            SendMessageW(Dispatch_SlotWindow(frame, SLOT_TRIMMER), WM_COMMAND, static_cast<WPARAM>(id), 0);
        break;
    case 32698: {
        HCURSOR old = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        BusModel_AddStrip(project, 3, 0, 0, 1);
        SetCursor(old);
        break;
    }
    case 32279:
        if (BusModel_GetFxCount(project) < 32)
            AssignableFx_InsertWithChooser(1);
        OrGeneral();
        break;
    case 32278:
        if (NK_SUCCEEDED(AssignableFx_RemoveDialog(hwnd)))
            OrGeneral();
        break;

    // View.
    case 32216: TrackList_MinimizeAllTracks(view, 1); break;
    case 32217: TrackView_ClampToProject(view, 1); break;
    case 32218: TrackView_FocusPane(view, nullptr); break;
    case 32219: case 32220: case 32221: case 32222: case 32223: case 32224: case 32225: case 32226:
    case 32227: case 32228: case 32229: case 32230: case 32231:
        ToggleToolWindow(frame, id, kind == CMDKIND_MENU ? 1 : 0);
        break;
    case 32239: case 32240: case 32241: case 32242: case 32243: case 32244: case 32245: case 32246:
    case 32247: case 32248: case 32249:
        context = CTX_TOOLBARS;
        if (!Toolbar_Toggle(hwnd, id - 32239))
            result = NK_E_OUTOFMEMORY;
        if (MainToolbar_Exists())
            OrGeneral();
        break;
    case 32250: case 32251: case 32252: case 32253: case 32254: case 32255: case 32256: case 32257:
    case 32258: case 32259:
        result = MainFrame_SaveLayout(frame, id - 32250);
        break;
    case 32260: case 32261: case 32262: case 32263: case 32264: case 32265: case 32266: case 32267:
    case 32268: case 32269:
        result = MainFrame_LoadLayout(frame, id - 32260);
        break;
    case 32270:
    case 32271: {
        int collapse = !(Frame_GetPrefBool(PREF_COLLAPSEBYCOMMAND) && Frame_GetPrefBool(PREF_DOCKCOLLAPSED));
        MainFrame_SetDockCollapsed(frame, collapse);
        TrackList_SetMinimized(view, collapse);
        break;
    }
    case 32272: case 32273: TrackList_ToggleMinimized(view); break;
    case 32274: case 32277: MainFrame_SetDockCollapsed(frame, !MainFrame_IsDockCollapsed()); break;
    case 32275: MainFrame_FocusNextWindow(frame); break;
    case 32276: MainFrame_FocusPrevWindow(frame); break;
    case 32936: MainFrame_ToggleStatusBar(frame); break;
    case 32304: case 32307: case 32308: TrackView_Refresh(view); break;   // the ruler is toggled above
    case 33007: {
        bool wasOn = Frame_GetPrefBool(PREF_AUDIOBUSTRACKS);
        Frame_TogglePref(PREF_AUDIOBUSTRACKS);
        TrackView_Refresh(view);
        if (!wasOn)
            MixerStrip_NotifyData(BusModel_FindStrip(project, 2, 0), 1, 1);
        break;
    }
    case 33040: Frame_TogglePref(PREF_VIDEOBUSTRACK); TrackView_Refresh(view); break;
    case 33039: Frame_TogglePref(PREF_SHOWMEDIAMARKERS); TrackView_InvalidateAll(view, 0); OrGeneral(); break;
    case 33087: {
        bool on = !Frame_GetPrefBool(PREF_SHOWTRACKENV);
        Frame_SetPref(PREF_SHOWTRACKENV, on);
        Frame_SetPref(PREF_SHOWEVENTENV, on);
        TrackView_InvalidateAll(view, 0);
        OrGeneral();
        break;
    }
    case 33037: {
        bool wasOn = Frame_GetPrefBool(PREF_AUTOHIDEDOCK);
        Frame_TogglePref(PREF_AUTOHIDEDOCK);
        if (wasOn && MainFrame_IsDockCollapsed())
            MainFrame_SetDockCollapsed(frame, 0);
        OrGeneral();
        break;
    }
    case 33038: Frame_TogglePref(PREF_EDGEFRAMES); VideoPreview_ShowFrame(-1, -1, 0, 1, 0); OrGeneral(); break;
    case 32702: Mixer_TogglePreviewFader(); break;
    case 32201: case 32202: case 32203:
        if (frame->activeItem && frame->activeItem->hwnd)
            SendMessageW(frame->activeItem->hwnd, WM_SYSCOMMAND, static_cast<WPARAM>(id), 0);
        break;
    case 33023:
        for (int guard = 0; frame->activeItem && frame->activeItem->hwnd && guard < 64; ++guard)
            SendMessageW(frame->activeItem->hwnd, WM_CLOSE, 0, 0);
        break;
    case 33024: SendMessageW(hwnd, WM_MDICASCADE, 0, 0); break;
    case 33025: case 33026: SendMessageW(hwnd, WM_MDITILE, 0, 0); break;
    case 33027: SendMessageW(hwnd, WM_MDIICONARRANGE, 0, 0); break;

    // Options.
    // The switches' preferences are toggled above; here what follows from them.
    case 32174: case 32176: case 32177: case 32315: case 32550: OrGeneral(); break;
    case 32280: case 32281: case 32282: case 32283: case 32284: case 32285: case 32286: case 32287:
    case 32288: case 32289: case 32290: case 32291: case 32292: case 32293: case 32294: case 32295:
    case 32296:
        SetGridSpacing(g_GridSpacingTable[id - 32280]);
        break;
    case 32302: Project_SetTypeSolo(project, 3); OrGeneral(); break;
    case 32303: Project_SetTypeSolo(project, 2); OrGeneral(); break;
    case 32305:
        TrackView_SetGridSpacing(view, Frame_GetPref(PREF_GRIDSPACING));
        OrGeneral();
        break;
    case 32309:
    case 32310:
        TrackView_SetGridSpacing(view, Frame_GetPref(PREF_GRIDSPACING));
        InvalidateViews(frame);
        OrGeneral();
        break;
    case 32311: InvalidateViews(frame); OrGeneral(); break;
    case 32312: MainToolbar_Customize(); break;
    case 32313: result = ShowPreferences(hwnd, &g_Prefs, 0); OrGeneral(); break;
    case 32314: App_ToggleAudioFxBypass(); break;
    case 32783:
        Metronome_Enable(Frame_GetPrefBool(PREF_METRONOME) ? 1 : 0);
        OrGeneral();
        break;
    case 32680: context = CTX_MTCSYNC; result = Transport_ToggleExternalSync(); OrGeneral(); break;
    case 32681: context = CTX_MTCOUT; result = Transport_ToggleMtcOutput(); OrGeneral(); break;
    case 32683: context = CTX_CLOCKOUT; result = Transport_ToggleClockOutput(); OrGeneral(); break;

    // Tools.
    case 32066: case 32326:
        if (frame->timelineWindow)
            SendMessageW(frame->timelineWindow, WM_COMMAND, static_cast<WPARAM>(id), 0);
        break;
    case 32185: Cmd_RemoveUnusedMedia(project); break;
    case 32600: result = Render_ToNewTrack(project, 0, 0); break;
    case 32601:
        if (Dispatch_ProjectLength(project) != 0)
            result = Render_PreviewInPlayer(project, 0, 1);
        break;
    case 32603: result = PrerenderCache_CleanUpDialog(hwnd); break;
    case 32610: case 32612: case 33080: {
        tTRACK* track = App_GetFocusTrack();
        int want = id == 33080 ? DISPATCH_TRACK_AUDIO : DISPATCH_TRACK_VIDEO;
        if (track && Dispatch_TrackType(track) == want)
            TrackList_PressTrackButton(view, track, id == 32612 ? 4 : 1, 1);
        break;
    }
    case 32611:
        if (HWND preview = Dispatch_SlotWindow(frame, SLOT_VIDEOPREVIEW))
            SendMessageW(preview, WM_COMMAND, 1569, 0);
        else
            VideoFxWnd_Open(4, project, Project_GetCurrentOutputFx(project));
        break;
    case 32614: result = DeviceRender_Start(project, 1); break;
    case 32615: result = DeviceRender_Start(project, 0); break;
    case 32616:
        if (VideoPreview_CanBuildRamPreview())
            VideoPreview_BuildRamPreview();
        break;
    case 32620: case 32621: case 32622: case 32623: case 32624: case 32625: case 32626: case 32627:
    case 32628: case 32632:
        result = DiscCommand_Dispatch(hwnd, id);
        break;
    case 32636: context = CTX_SCRIPTS; result = Cmd_RunScriptDialog(frame); break;
    case 32638: context = CTX_SCRIPTS; result = RebuildScriptMenu(); break;
    case 32674:
        if (ShiftHeld())
            CdLayout_AlignToSectors(nullptr, 1, 0, 0);
        CdLayout_AlignToSectors(nullptr, 0, 1, 0);
        TrackView_InvalidateAll(view, 0);
        break;
    case 32673: g_AppFlags ^= APPF_FAILALLOC; break;
    case 32706: Mixer_ToggleDownmix(); break;
    case 32707: Mixer_ToggleDim(); break;
    case 32905:
        if (HWND details = Dispatch_SlotWindow(frame, SLOT_EDITDETAILS))
            SendMessageW(details, WM_COMMAND, 32905, 0);
        break;

    // Help.
    case 32650: App_ContextHelp(1, hwnd, 0, 0); break;
    case 32651: HelpMode_Enter(frame); break;
    case 32661: App_ContextHelp(1, hwnd, 1001, 15); break;
    case 32667: break;
    case 32556: App_OpenProductPage(hwnd, L"Home"); break;
    case 32653: App_OpenProductPage(hwnd, L"News"); break;
    case 32654: App_OpenProductPage(hwnd, L"FAQ"); break;
    case 32655: App_OpenProductPage(hwnd, L"Support"); break;
    case 32657: App_OpenProductPage(hwnd, L"Feedback"); break;
    case 32663: App_OpenProductPage(hwnd, L"Updates"); break;
    case 32658: Internet_BrowseWebPage(hwnd, 104); break;
    case 32659: App_ShowAboutBox(hwnd); break;

    default:
        if (id >= 32145 && id <= 32154) {
            context = CTX_OPEN;
            result = RecentFiles_OpenEntry(hwnd, id - 32145, nullptr);
        } else if (id >= 44540 && id <= 44556) {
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
