// The frame's notices from other threads, the hand-over from other processes by WM_COPYDATA, the
// notify window and the delivery of pending changes to every open window.
#include "shell/mainframe.h"

#include <commctrl.h>
#include <string.h>
#include <wchar.h>

#include <vector>

#include "jobs.h"
#include "include/project.h"
#include "media/audio_proxy.h"
#include "media/media.h"
#include "mediapool/mediapool.h"
#include "model/model_frame.h"
#include "model/project_lock.h"
#include "model/track.h"
#include "nkerror.h"
#include "preview/video_device.h"
#include "preview/preview.h"
#include "preview/trimmer.h"
#include "shell/app_programs.h"
#include "shell/app_trace.h"
#include "shell/frame_drop.h"
#include "shell/mainframe_dock.h"
#include "shell/handover.h"
#include "shell/keymap.h"
#include "shell/mainframe_glue.h"
#include "shell/mainframe_services.h"
#include "shell/mainframe_status.h"
#include "shell/shell.h"
#include "shell/toolbars.h"

namespace {

constexpr DWORD kPathBytes = MAX_PATH * sizeof(wchar_t);   // 520
// The longest command line a process can be started with (32,767 characters) and its terminator.
constexpr DWORD kCommandLineBytes = 32768 * sizeof(wchar_t);

bool s_ReopenRunning;

// The preference that closes media files while the program is not active, and the error-box
// context of reopening them.
enum : int { PREF_CLOSEMEDIA_ONDEACTIVATE = 10401, FRAMECTX_REOPENMEDIA = 4, FRAMECTX_OPENFILES = 4 };

tDOCKITEM* OpenSlot(tMAINFRAME* frame, uint32_t slot)
{
    tDOCKITEM* item = slot < SLOT_COUNT ? frame->slots[slot] : nullptr;
    return item && item->hwnd ? item : nullptr;
}

// Copies text of a copy-data record into buffer: at most capacity - 1 characters, never past the
// record's size, always terminated. False when the record cannot hold text.
bool CopyText(const COPYDATASTRUCT* data, DWORD offset, DWORD maxBytes, wchar_t* buffer, int capacity)
{
    buffer[0] = 0;
    if (!data->lpData || data->cbData < offset + sizeof(wchar_t))
        return false;
    DWORD bytes = data->cbData - offset;
    if (bytes > maxBytes)
        bytes = maxBytes;
    int chars = static_cast<int>(bytes / sizeof(wchar_t));
    if (chars > capacity - 1)
        chars = capacity - 1;
    const wchar_t* src = reinterpret_cast<const wchar_t*>(static_cast<const uint8_t*>(data->lpData) + offset);
    int n = 0;
    while (n < chars && src[n])
        ++n;
    memcpy(buffer, src, static_cast<size_t>(n) * sizeof(wchar_t));
    buffer[n] = 0;
    return true;
}

// Commands and scripts are taken from the frame's own thread, or with the key the frame published
// (a second instance, or a controlling program of this user in this session); body is the record
// without the key.
bool TakeFromTrustedSender(const COPYDATASTRUCT* data, COPYDATASTRUCT* body)
{
    const void* payload = nullptr;
    DWORD bytes = 0;
    if (!HandOver_CheckSender(data, &payload, &bytes))
        return false;
    body->dwData = data->dwData;
    body->cbData = bytes;
    body->lpData = const_cast<void*>(payload);
    return true;
}

void OnInitComplete(tMAINFRAME* frame, WPARAM splash)
{
    if (frame->tooltip && !IsWindowVisible(frame->tooltip))
        ShowWindow(frame->tooltip, SW_SHOWNA);
    // A run with nothing to do ends before anybody could type into the frame.
    if (frame->timelineWindow && !CmdLine_RunsNothing())
        SetFocus(frame->timelineWindow);
    g_AppFlags |= APPF_INITCOMPLETE;
    NotifyWindow_SendNotice(L"Init Complete: $(AppName.Full) %s");
    if (g_AppFlags & APPF_EXIT) {
        // The windowless frame paints when its line leaves the queue idle, not before the line runs.
        if (!(g_AppFlags & APPF_NOWINDOW))
            UpdateWindow(frame->hwnd);
        // The line's own failure is told (before the run is ended) and ends the run with 2.
        (void)CmdLine_RunText(CmdLine_GetProcessCommandLine(), 1, 1);
    } else {
        App_OrChanges(&g_PendingChanges, CHG_GENERAL);
        App_RunStartupCommandLine(frame);
        App_OrChanges(&g_PendingChanges, CHG_GENERAL);
        UpdateStatusBar();
        // Files dragged from other programs are taken by the frame's drop target.
        if (!frame->dropTarget && frame->hwnd) {
            frame->dropTarget = FrameDropTarget_Create(frame);
            if (frame->dropTarget && FAILED(RegisterDragDrop(frame->hwnd, frame->dropTarget))) {
                FrameDropTarget_Destroy(frame->dropTarget);
                frame->dropTarget = nullptr;
            }
        }
        HWND fg = GetForegroundWindow();
        DWORD pid = 0;
        if (fg)
            GetWindowThreadProcessId(fg, &pid);
        if (pid == GetCurrentProcessId()) {
            if (frame->tooltip)
                SendMessageW(frame->tooltip, TTM_ACTIVATE, TRUE, 0);
            g_AppFlags |= APPF_FOREGROUND;
        }
        ExtCtl_Init();
        ExtCtl_Enable(Frame_GetPrefBool(10785) ? 1 : 0);
    }
    (void)splash;
    App_EnableAutoSaveTimer(1);
    if (frame->hwnd)
        SetTimer(frame->hwnd, FRAME_TIMER_REFRESH, 2000, nullptr);
}

void OnReactivate(tMAINFRAME* frame, WPARAM wParam)
{
    if (!wParam || !(g_AppFlags & APPF_FOREGROUND) || s_ReopenRunning)
        return;
    s_ReopenRunning = true;
    // The files closed at deactivation open again, while nothing plays or renders.
    if (App_CanReleaseMedia() && Frame_GetPrefBool(PREF_CLOSEMEDIA_ONDEACTIVATE) && g_CurrentProject) {
        if (frame->hwnd)
            UpdateWindow(frame->hwnd);
        NkErrorHandler_DetailsInit();
        NKRESULT hr = App_ReopenOfflineMedia(g_CurrentProject);
        NKRESULT shown = NK_FAILED(hr) ? hr : Frame_GetLastError();
        if (NK_FAILED(shown))
            Frame_ErrorBox(frame->hwnd, MB_ICONEXCLAMATION, FRAMECTX_REOPENMEDIA, shown, nullptr, NK_SUCCEEDED(hr) ? 1 : 0);
        VideoPreview_Unfreeze();
        // A media file changed meanwhile makes its proxy stale: checked again.
        (void)Proxy_BuildForProject(g_CurrentProject);
    }
    UpdateStatusBar();
    BusModel_AttachToEngine(g_CurrentProject, 1);
    s_ReopenRunning = false;
}

} // namespace

LRESULT MainFrame_OnPrivateMessage(tMAINFRAME* frame, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_FRAME_INITCOMPLETE:
        OnInitComplete(frame, wParam);
        return 0;
    case WM_FRAME_KEYBOARDREPORT:
        Keyboard_ShowLoadReport(frame->hwnd);
        return 0;
    case WM_FRAME_TWAINLOAD:
        App_TraceStep("Frame.TwainLoad");
        (void)Twain_Load();
        return 0;
    case WM_FRAME_REACTIVATE:
        OnReactivate(frame, wParam);
        return 0;
    case WM_JOB_DONE:
        return MainFrame_OnJobDone(frame, reinterpret_cast<tBGJOB*>(lParam));
    case WM_JOB_UISTEP:
        return MainFrame_OnJobUiStep(frame, reinterpret_cast<tBGJOB*>(lParam));
    case WM_JOB_REPORT:
        return MainFrame_OnJobReport(frame, reinterpret_cast<tBGJOB*>(lParam), 0);
    case WM_JOB_IDLE:
        // The worker took new work after it posted this: the notice is stale, and the worker posts
        // another when the queue empties again.
        if (g_JobQueue && (g_JobQueue->currentJob || g_JobQueue->queuedCount))
            return 0;
        UpdateJobProgress();
        NotifyWindow_SendNotice(L"Idle: $(AppName.Full) %s");
        return 0;
    case WM_FRAME_SCRIPTHOST:
        ScriptHost_ProcessPending();
        return 0;
    case WM_FRAME_STOPPLAYBACK:
        Transport_StopPlayback(g_CurrentProject, -1, -1);
        return 0;
    case WM_FRAME_PLAYSTATE:
        Transport_OnPlayStateMsg(wParam);
        return 0;
    case WM_FRAME_STOPPED:
        Transport_OnStopped(wParam, lParam);
        return 0;
    case WM_FRAME_PREVIEWSTARTED:
        Transport_OnPreviewStarted(wParam);
        return 0;
    case WM_FRAME_PREVIEWSTOPPED:
        Transport_OnPreviewStopped(wParam, lParam);
        return 0;
    case WM_FRAME_RECORDSTARTED:
        Transport_OnRecordStarted(wParam, lParam);
        return 0;
    case WM_FRAME_FINISHRECORD:
        Transport_FinishRecording(wParam, lParam);
        return 0;
    case WM_FRAME_EXTCTL:
        ExtCtl_RunQueuedRequest(wParam, lParam);
        return 0;
    case WM_FRAME_ENGINEERROR:
        Transport_OnEngineErrorMsg(wParam, lParam);
        return 0;
    case WM_FRAME_CANCELCLOSE:
        if (IsJobRunning()) {
            CancelRunningJob();
            PumpMessages();
        }
        if (frame->hwnd)
            PostMessageW(frame->hwnd, WM_CLOSE, 0, 0);
        return 0;
    case WM_FRAME_BUILDPROXIES:
        // lParam: the media that came into a pool; 0 for every media of the project.
        if (g_CurrentProject)
            (void)(lParam ? Proxy_BuildForMediaId(g_CurrentProject, static_cast<int32_t>(lParam))
                          : Proxy_BuildForProject(g_CurrentProject));
        return 0;
    case WM_FRAME_OPENCAPTURES:
        MediaPool_OpenPendingCaptures();
        return 0;
    case WM_FRAME_READINPART: {
        static_assert(WM_FRAME_READINPART == MEDIA_MSG_READINPART, "the media model posts this message");
        wchar_t* text = reinterpret_cast<wchar_t*>(lParam);
        if (text)
            Frame_ErrorBox(frame->hwnd, MB_ICONEXCLAMATION, FRAMECTX_OPENFILES, NK_S_READINPART, text, 0);
        LocalFree(text);
        return 0;
    }
    case WM_FRAME_TESTTIMES: {
        // Measured here, since under some platforms another process's times cannot be read.
        FILETIME created, exited, kernel, user;
        if (!App_TestReportsTimes() || !GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
            return -1;
        ULARGE_INTEGER k = {{kernel.dwLowDateTime, kernel.dwHighDateTime}};
        ULARGE_INTEGER u = {{user.dwLowDateTime, user.dwHighDateTime}};
        return static_cast<LRESULT>((k.QuadPart + u.QuadPart) / 10);
    }
    case WM_FRAME_ADDTOBIN: {
        // Only a request the Media Pool itself made and still holds is acted on.
        void* request = MediaPoolWnd_TakeRequest(lParam);
        if (!request)
            return 0;
        MediaPoolWnd_AddMediaToSelectedBin(static_cast<const wchar_t*>(request));
        return 1;
    }
    default:
        return 0;
    }
}

LRESULT MainFrame_OnCopyData(tMAINFRAME* frame, HWND sender, const COPYDATASTRUCT* data)
{
    (void)sender;   // any process may name any window there
    if (!data)
        return 0;
    wchar_t path[MAX_PATH];
    switch (data->dwData) {
    case HANDOVER_COMMANDLINE: {
        COPYDATASTRUCT body = {};
        if (!TakeFromTrustedSender(data, &body))
            return 0;
        // The whole line or none of it: a line cut short could run as another command (a path
        // without its extension). A process's command line never holds more.
        if (body.cbData > kCommandLineBytes) {
            ReplyMessage(0);
            Frame_ErrorBox(frame->hwnd, MB_ICONEXCLAMATION, 5, NK_E_INVALIDARG, nullptr, 0);
            return 0;
        }
        std::vector<wchar_t> text(body.cbData / sizeof(wchar_t) + 1);
        if (!CopyText(&body, 0, body.cbData, text.data(), static_cast<int>(text.size())))
            return 0;
        // The text is ours now: the sender need not wait for the line to run (or for its error box).
        ReplyMessage(1);
        NKRESULT r = CmdLine_RunText(text.data(), 0);
        if (NK_FAILED(r))
            Frame_ErrorBox(frame->hwnd, MB_ICONEXCLAMATION, 5, r, nullptr, 1);
        return 1;
    }
    case HANDOVER_OPENFILE:
        if (!CopyText(data, 0, kPathBytes, path, MAX_PATH) || !path[0])
            return 0;
        return NK_SUCCEEDED(MediaPool_HandOverOpen(path)) ? 1 : 0;
    case HANDOVER_CAPTURED: {
        // A path of 260 characters, then a 32-bit media id at byte 520.
        if (data->cbData < kPathBytes + sizeof(uint32_t))
            return 0;
        if (!CopyText(data, 0, kPathBytes, path, MAX_PATH) || !path[0])
            return 0;
        uint32_t id;
        memcpy(&id, static_cast<const uint8_t*>(data->lpData) + kPathBytes, sizeof(id));
        return NK_SUCCEEDED(MediaPool_HandOverCaptured(path, id)) ? 1 : 0;
    }
    case HANDOVER_CAPTUREDONE:
        if (frame->hwnd)
            PostMessageW(frame->hwnd, WM_FRAME_OPENCAPTURES, 0, 0);
        return 1;
    case HANDOVER_REPLACE: {
        // An old path of 260 characters and, at byte 520, a new path.
        if (data->cbData < kPathBytes + sizeof(wchar_t))
            return 0;
        wchar_t newPath[MAX_PATH];
        if (!CopyText(data, 0, kPathBytes, path, MAX_PATH) || !path[0] ||
            !CopyText(data, kPathBytes, kPathBytes, newPath, MAX_PATH) || !newPath[0])
            return 0;
        return NK_SUCCEEDED(MediaPool_HandOverReplace(path, newPath)) ? 1 : 0;
    }
    case HANDOVER_CAPTUREBIN:
        if (!data->lpData || data->cbData == 0)
            return 0;
        return NK_SUCCEEDED(MediaPoolWnd_CreateBinFromCapture(nullptr, data, 0)) ? 1 : 0;
    case HANDOVER_XMLMESSAGE: {
        COPYDATASTRUCT body = {};
        if (!TakeFromTrustedSender(data, &body) || !body.lpData || body.cbData < sizeof(wchar_t))
            return 0;
        return ScriptHost_HandleXmlMessage(&body);
    }
    default:
        return 0;
    }
}

int NotifyWindow_ForwardText(const wchar_t* text)
{
    if (!g_NotifyWnd)
        return 0;
    COPYDATASTRUCT cds = {};
    cds.dwData = 0;
    cds.cbData = text ? static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)) : 0;
    cds.lpData = const_cast<wchar_t*>(text);
    SendMessageW(g_NotifyWnd, WM_COPYDATA, reinterpret_cast<WPARAM>(g_hFrame), reinterpret_cast<LPARAM>(&cds));
    return 1;
}

void MainFrame_BroadcastChanges(tMAINFRAME* frame, uint32_t a, uint32_t b, int force)
{
    if (!frame)
        return;
    if (frame->coverWindow && !force) {
        frame->deferredChanges |= a;
        frame->deferredChanges2 |= b;
        return;
    }
    a |= frame->deferredChanges;
    b |= frame->deferredChanges2;
    frame->deferredChanges = 0;
    frame->deferredChanges2 = 0;

    // In a refresh of everything (a project just became the current one) what the devices' probe
    // and the timeline raise as they take it in (the project's new length, their notices to the
    // other windows) every window after them hears now: left pending, it would come round once more
    // and the timeline would paint itself anew.
    const bool all = a == ~0u && b == ~0u;
    const uint32_t before = all ? static_cast<uint32_t>(g_PendingChanges.load(std::memory_order_acquire)) : 0;
    const uint32_t beforeProject = all ? static_cast<uint32_t>(g_ProjectChanges.load(std::memory_order_acquire)) : 0;

    // A render context's quality changed: generated media render anew, which every window learns
    // as a media-pool change.
    if (b & PRJCHG_VIDEOQUALITY) {
        MediaPool_InvalidateGenerated(MediaPool_GetAppPool());
        a |= CHG_MEDIAPOOL;
    }

    // A device came or went: the external video devices are probed again.
    if (a & CHG_DEVICES)
        VideoDevice_RefreshAll(&g_VideoDeviceMgr);
    ScriptHost_SendChanges(a, b);
    if (frame->trackViewItem) {
        TrackView_OnProjectChanged(a, b);
    }
    if (all) {
        const uint32_t raised = static_cast<uint32_t>(g_PendingChanges.load(std::memory_order_acquire)) & ~before;
        const uint32_t raisedProject =
            static_cast<uint32_t>(g_ProjectChanges.load(std::memory_order_acquire)) & ~beforeProject;
        if (raised)
            g_PendingChanges.fetch_and(~static_cast<LONG>(raised), std::memory_order_acq_rel);
        if (raisedProject)
            g_ProjectChanges.fetch_and(~static_cast<LONG>(raisedProject), std::memory_order_acq_rel);
    }
    if (OpenSlot(frame, SLOT_MIXER))
        MixerWnd_OnChange(a, b);
    if (OpenSlot(frame, SLOT_VIDEOMOTION))
        VideoMotionWnd_OnChange(a, b);
    if (OpenSlot(frame, SLOT_TRACKMOTION))
        TrackMotionWnd_OnChange(a, b);
    if (OpenSlot(frame, SLOT_VIDEOFX))
        VideoFxWnd_OnChange(a, b);
    if (OpenSlot(frame, SLOT_PANCROP))
        PanCropWnd_OnChange(a, b);
    if (OpenSlot(frame, SLOT_MOTIONTRACKER))
        MotionTrackerWnd_OnChange(a, b);
    if (tDOCKITEM* item = OpenSlot(frame, SLOT_EDITDETAILS))
        EditDetails_OnProjectChanged(item, a, b);
    if (tDOCKITEM* item = OpenSlot(frame, SLOT_TRIMMER)) {
        if (a & CHG_MEDIAPOOL)
            Trimmer_InvalidateCaches();
        Trimmer_OnChange(item, a, b);
    }
    if (tDOCKITEM* item = OpenSlot(frame, SLOT_VIDEOPREVIEW)) {
        if (a & 0x10200)
            VideoPreview_Redraw(item);
    }
    VideoFx_OnProjectChanged(a, b);
    if (OpenSlot(frame, SLOT_SURROUND)) {
        if (b & 0x2000)
            SurroundPanner_OnMixerLayout();
        if (b & 0x100000)
            SurroundPanner_Refresh(0);
        SurroundPanner_OnChange(a, b);
    }
    Automation_OnChangeFlags(a, b);
    FxChainWnd_OnChange(a, b);
    ExtCtl_OnChangeFlags(a, b);
    MainToolbar_UpdateState();
    if (a & 0x8)
        App_UpdateWindowTitle(g_CurrentProject, nullptr);
    if ((b & PCHG_DROPREMOVED) && g_CurrentProject && !Transport_IsPlaying())
        Project_DestroyRemovedTracks(g_CurrentProject);
    if (tDOCKITEM* item = OpenSlot(frame, SLOT_MEDIAPOOL))
        MediaPoolWnd_OnChange(item, a, b);
    // Every window has seen which media changed: the marks are spent.
    if ((a & CHG_MEDIAPOOL) && g_CurrentProject) {
        CProjectLock lock(g_CurrentProject, 1);
        MediaPool_ClearChangeMarks(&g_CurrentProject->mediaPool);
    }
    if (a & 0x100) {
        if (tDOCKITEM* item = OpenSlot(frame, SLOT_TRANSITIONS))
            PlugInBrowser_OnPresetsChanged(item);
        if (tDOCKITEM* item = OpenSlot(frame, SLOT_VIDEOFXBROWSER))
            PlugInBrowser_OnPresetsChanged(item);
        if (tDOCKITEM* item = OpenSlot(frame, SLOT_MEDIAGEN))
            PlugInBrowser_OnPresetsChanged(item);
    }
    if (a & 0x80000) {
        if (tDOCKITEM* item = OpenSlot(frame, SLOT_SCOPES))
            Scopes_OnPreviewWindowChanged(item);
    }
    if (b & PCHG_FRAMETIMER) {
        if (g_CurrentProject && g_CurrentProject->pChangeWord)
            g_CurrentProject->pChangeWord->fetch_and(~static_cast<LONG>(PCHG_FRAMETIMER), std::memory_order_relaxed);
        // A windowless frame does not paint before its command line has run.
        if (frame->hwnd && !((g_AppFlags & APPF_NOWINDOW) && !(g_AppFlags & APPF_INITCOMPLETE)))
            UpdateWindow(frame->hwnd);
    }
}
