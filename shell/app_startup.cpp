// Start-up and shutdown in their fixed order.
#include "persist/video_templates.h"
#include "plugins/plugins.h"
#include "shell/app.h"

#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <stdio.h>

#include "motion/pancrop_wnd.h"
#include "motion/track_motion_wnd.h"
#include "editing/edit_details.h"
#include "audio/audio_engine.h"
#include "audio/engine/engine_host.h"
#include "include/prefs.h"
#include "media/known_media.h"
#include "media/media.h"
#include "model/envelope.h"
#include "model/param_set.h"
#include "model/project.h"
#include "nkdib.h"
#include "nkerror.h"
#include "nkfileio.h"
#include "nkkernel.h"
#include "nklang.h"
#include "nkmetric.h"
#include "nkprintf.h"
#include "nktempnote.h"
#include "nkvideo.h"
#include "framework/mem.h"
#include "framework/helpers.h"
#include "framework/image_loaders.h"
#include "framework/skin.h"
#include "framework/ui_draw.h"
#include "resources/product_res.h"
#include "persist/project_mutesolo.h"
#include "persist/undo_buffer.h"
#include "plugins/videofx/keyframe_curves.h"
#include "preview/video_device.h"
#include "preview/video_preview.h"
#include "render/render_request.h"
#include "render/render_startup.h"
#include "script/script_host.h"
#include "script/script_hooks.h"
#include "shell/about_box.h"
#include "shell/app_errors.h"
#include "shell/app_programs.h"
#include "shell/app_trace.h"
#include "tracks/record_arm.h"
#include "shell/brand.h"
#include "shell/cmdline.h"
#include "shell/current_project.h"
#include "shell/handover.h"
#include "shell/joystick.h"
#include "shell/keymap.h"
#include "shell/mainframe.h"
#include "jobs.h"
#include "shell/shell.h"
#include "shell/preferences.h"
#include "shell/splash.h"
#include "timeline/timeline.h"
#include "transport/extctl.h"
#include "timeline/trackview.h"
#include "transport/transport.h"
#include "video/video_engine.h"
#include "video/video_cache.h"
#include "shell/app_exception.h"

PFNAPPENUMMONITORS g_EnumDisplayMonitors;

namespace {

const wchar_t kFrameClass[] = L"Tovin.Class.Frame";
const wchar_t kProductName[] = L"Zarn Tovin";
const wchar_t kStoreRoot[] = L"Tovin";

int g_OleInitialised;
HANDLE g_DriverProbe;
HMODULE g_PublishComponent;
HMODULE g_NetMediaComponent;
int g_SessionNotifications;

// The first question to the audio and MIDI drivers loads and probes them, which takes a tenth of a
// second under Wine: a thread asks once the frame shows, so that the transport's start-up finds
// them ready while the plug-in host and the shell link are made. (Asked earlier, the drivers'
// loading holds the loader while the frame's first window needs it.)
DWORD WINAPI ProbeDrivers(void*)
{
    waveOutGetNumDevs();
    waveInGetNumDevs();
    midiInGetNumDevs();
    midiOutGetNumDevs();
    // The mappers load on their first use: the transport opens the wave mapper.
    WAVEOUTCAPSW wave;
    waveOutGetDevCapsW(WAVE_MAPPER, &wave, sizeof(wave));
    MIDIOUTCAPSW midi;
    midiOutGetDevCapsW(MIDI_MAPPER, &midi, sizeof(midi));
    return 0;
}

// The threads start-up leaves to finish on their own: started once, waited for at shutdown.
void StartThreadOnce(HANDLE* thread, LPTHREAD_START_ROUTINE body)
{
    if (!*thread)
        *thread = CreateThread(nullptr, 0, body, nullptr, 0, nullptr);
}

void EndThread(HANDLE* thread, DWORD waitMs)
{
    if (!*thread)
        return;
    WaitForSingleObject(*thread, waitMs);
    CloseHandle(*thread);
    *thread = nullptr;
}

void StartDriverProbe()
{
    StartThreadOnce(&g_DriverProbe, ProbeDrivers);
}

void EndDriverProbe()
{
    EndThread(&g_DriverProbe, INFINITE);
}

// The temporary files that runs ended part way left (a render's, a save's) are deleted on a
// thread of their own once the frame shows: they may be large, on any drive.
HANDLE g_LeftoverSweep;

DWORD WINAPI SweepLeftovers(void*)
{
    Fonts_SweepLeftovers();
    const int32_t deleted = NkTempNote_Sweep();
    if (App_IsTracing()) {
        char step[48];
        snprintf(step, sizeof step, "NkTempNote_Sweep %ld", static_cast<long>(deleted));
        App_TraceStep(step);
    }
    return 0;
}

void StartLeftoverSweep()
{
    StartThreadOnce(&g_LeftoverSweep, SweepLeftovers);
}

// A sweep still deleting when the run ends goes on to its end; one that takes too long (a drive
// that does not answer) is left to the process's end.
void EndLeftoverSweep()
{
    EndThread(&g_LeftoverSweep, 10000);
}

void InitPalette();
void CreateFileIOManager();
void JoinFileIOManager();
void InitFileIO();
bool g_DisplayAndFileIOReady;
WINDOWPLACEMENT g_SplashPlacement;

// The preferences and the frame's look (its fonts, themes and skin) ask neither the frame nor this
// thread's windows: a worker prepares them while this thread opens its connection (below).
DWORD WINAPI LoadPreferencesAndLook(void*)
{
    LoadPreferences(&g_Prefs);
    App_TraceStep("LoadPreferences");
    MainFrame_PrepareLook();
    return 0;
}

// The frame's icons, its main menu and the keyboard maps its shortcuts, the display palette and the
// file-I/O manager read no preference: a second worker makes them beside the first, which the
// preferences keep busy. The manager's switches join the preferences once both are done.
DWORD WINAPI PrepareIconsAndMenu(void*)
{
    MainFrame_PrepareIcons();
    if (!(g_AppFlags & APPF_NOWINDOW))
        MainFrame_PrepareMenu();
    App_TraceStep("Frame.IconsAndMenu");
    InitPalette();
    App_TraceStep("Palette");
    CreateFileIOManager();
    // The frame's windows take the interface's fonts as they are made: each made here is one the
    // frame's creation does not wait for (they follow the system's metrics, no preference).
    for (int kind : {100, 104, 110, 101})
        NkGetUIFont(kind);
    // So are the system cursors of the frame's classes (the cover's is animated: several loads).
    for (LPCWSTR cursor : {IDC_ARROW, IDC_APPSTARTING})
        Wnd_SystemCursor(cursor);
    return 0;
}

// A thread's first call into the window system opens the thread's own connection to it; under Wine
// that takes about ten milliseconds (its input method mostly), paid in the frame's creation unless
// paid before. Paid here, while the workers load the preferences, the look and the menu beside it.
void LoadPreferencesBesideWindowSystem()
{
    HANDLE workers[2] = {CreateThread(nullptr, 0, LoadPreferencesAndLook, nullptr, 0, nullptr),
                         CreateThread(nullptr, 0, PrepareIconsAndMenu, nullptr, 0, nullptr)};
    POINT cursor;
    GetCursorPos(&cursor);
    App_TraceStep("WindowSystem.Connected");
    // A worker that could not start leaves its part to this thread.
    if (!workers[0])
        LoadPreferencesAndLook(nullptr);
    if (!workers[1])
        PrepareIconsAndMenu(nullptr);
    for (HANDLE worker : workers) {
        if (!worker)
            continue;
        WaitForSingleObject(worker, INFINITE);
        CloseHandle(worker);
    }
    JoinFileIOManager();
    g_DisplayAndFileIOReady = true;
}

NKRESULT Step(const char* name, NKRESULT hr)
{
    return App_TraceResult(name, hr);
}

// The failure path: one error box, the shell link released; the frame (if any) is still returned so that
// the loop runs.
HWND Fail(NKRESULT hr, HWND frame)
{
    App_TraceStep("App_Init.Failed");
    // The splash, made on its own thread, must not come up over the box.
    Splash_Close();
    g_StartupResult = NK_FAILED(hr) ? hr : NK_E_FAIL;
    App_ShowError(nullptr, MB_ICONEXCLAMATION, ERRCTX_STARTUP, hr, nullptr, 0);
    return frame;
}

// A positive result or the kernel's refusal ends start-up without a box.
HWND EndSilently(NKRESULT hr)
{
    App_TraceStep("App_Init.Ended");
    g_StartupResult = hr;
    return nullptr;
}

void Media_PostToFrame(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (g_hFrame && PostMessageW(g_hFrame, message, wParam, lParam))
        return;
    // A warning nobody will show: its text is ours to free.
    if (message == MEDIA_MSG_READINPART)
        LocalFree(reinterpret_cast<HLOCAL>(lParam));
}

void Media_ErrorBox(int32_t context, NKRESULT hr)
{
    App_ShowError(g_hFrame, MB_ICONEXCLAMATION, context, hr, nullptr, 0);
}

void Media_AddDetail(NKRESULT hr, const wchar_t* text)
{
    NkErrorHandler_DetailsAddString(hr, L"%s", text ? text : L"");
}

void Undo_ErrorBox(int32_t context, NKRESULT hr)
{
    App_ShowError(g_hFrame, MB_ICONEXCLAMATION, context, hr, nullptr, 0);
}

void Undo_AfterRun(tPROJECT*, uint32_t, NKRESULT)
{
    // The tracks' restored input-monitor modes are heard again, not only shown.
    TrackList_RefreshAllInputMonitors(g_MainTrackView);
    TrackView_InvalidateAll(g_MainTrackView, 0);
}

// "Video Decompress Full": on, frames are taken as the file stores them.
int Media_VideoDecompressFull()
{
    return g_Prefs.videoDecompressFull ? 1 : 0;
}

// The application's file-I/O manager, shared with the media subsystem, and the shell services it calls.
INkFileIOManager* s_MadeFileIOManager;
tFILEIOSWITCHES s_MadeFileIOSwitches;

// Made from its own key only: the preferences need not be loaded yet.
void CreateFileIOManager()
{
    // The manager keeps its file-format switches beside the preference store, and goes with it.
    wchar_t key[300];
    swprintf(key, 300, L"Software\\%ls\\%u.%u\\File IO", App_TestStoreRoot(kStoreRoot), (NK_PRODUCT_VERSION >> 24) & 0xFF,
             (NK_PRODUCT_VERSION >> 16) & 0xFF);
    void* manager = nullptr;
    if (SUCCEEDED(NkFileIO_CreateFileIOManagerKeyedEx2(&manager, key, 0, 0)) && manager) {
        s_MadeFileIOManager = static_cast<INkFileIOManager*>(manager);
        Prefs_ReadFileIOSwitches(s_MadeFileIOManager, &s_MadeFileIOSwitches);
    }
    App_TraceStep(s_MadeFileIOManager ? "NkFileIO_CreateFileIOManagerKeyedEx2" : "NkFileIO.None");
}

// The services, and the manager made beside the preferences with its switches taken into them.
void JoinFileIOManager()
{
    InitFileIO();
    g_FileIOManager = s_MadeFileIOManager;
    s_MadeFileIOManager = nullptr;
    if (g_FileIOManager) {
        Media_SetFileIOManager(g_FileIOManager);
        Prefs_TakeFileIOSwitches(&g_Prefs, &s_MadeFileIOSwitches);
    }
}

void InitFileIO()
{
    tUNDOSERVICES undo = {};
    undo.pfnErrorBox = Undo_ErrorBox;
    undo.pfnAddDetail = Media_AddDetail;
    undo.pfnAfterRun = Undo_AfterRun;
    // Runs of several steps go to the job thread; the main view keeps its picture meanwhile.
    undo.pfnCreateJob = CreateJob;
    undo.pfnQueueJob = QueueJob;
    undo.pfnFreeJob = FreeJob;
    undo.pfnSetJobProgress = SetJobProgress;
    undo.pfnIsJobCancelled = Job_IsCancelled;
    undo.pfnFreezeView = [](tPROJECT*, int freeze) {
        if (!g_MainTrackView)
            return;
        if (freeze)
            TrackView_FreezeDisplay(g_MainTrackView);
        else
            TrackView_UnfreezeDisplay(g_MainTrackView);
    };
    undo.pfnAppendShortcut = [](int32_t command, wchar_t* text, int32_t capacity) {
        KeyMap_AppendShortcut(text, capacity, command, KeyMap_MenuLists(), 3);
    };
    UndoBuffer_SetServices(&undo);
    tMEDIASERVICES services = {};
    services.pfnPostToMainFrame = Media_PostToFrame;
    services.pfnErrorBox = Media_ErrorBox;
    services.pfnAddDetail = Media_AddDetail;
    services.pfnVideoDecompressFull = Media_VideoDecompressFull;
    services.pfnAudioEngineReleaseMedia = AudioEngine_ReleaseMedia;
    // Loop analyses run on the job thread.
    services.pfnCreateJob = CreateJob;
    services.pfnQueueJob = QueueJob;
    services.pfnFreeJob = FreeJob;
    services.pfnSetJobProgress = SetJobProgress;
    services.pfnIsJobCancelled = Job_IsCancelled;
    services.pfnNoticeOnce = [](uint32_t id, int32_t metric) { return App_ShowDontShowAgainOnce(id, metric); };
    Media_SetServices(&services);
}

BOOL WINAPI EnumPrimaryMonitorOnly(HDC dc, LPCRECT clip, MONITORENUMPROC callback, LPARAM data)
{
    RECT rc;
    if (clip)
        rc = *clip;
    else
        SetRect(&rc, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    POINT origin = {0, 0};
    HMONITOR monitor = MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY);
    return callback ? callback(monitor, dc, &rc, data) : FALSE;
}

// The display palette: the halftone colours of the screen.
void InitPalette()
{
    HDC screen = GetDC(nullptr);
    g_Palette = CreateHalftonePalette(screen);
    ReleaseDC(nullptr, screen);
}

// The video plug-in host over the plug-in folder beside the program, when that folder exists.
NKRESULT InitVideoPluginHost()
{
    wchar_t folder[MAX_PATH];
    wchar_t path[MAX_PATH];
    if (App_ProgramPath()[0] && wcslen(App_ProgramPath()) < MAX_PATH) {
        wcscpy(folder, App_ProgramPath());
        PathRemoveFileSpecW(folder);
        if (PathAppendW(folder, g_Prefs.videoPluginPath) && PathCanonicalizeW(path, folder) &&
            PathIsDirectoryW(path)) {
            Step("NkVideoPlugin_SetToNonSharedMode", NkVideoPlugin_SetToNonSharedMode(path, g_hPrefStore, 0, nullptr));
        }
    }
    void* host = nullptr;
    NKRESULT hr = Step("NkVideoPlugin_CreateInstance", NkVideoPlugin_CreateInstance(&host));
    if (NK_SUCCEEDED(hr))
        g_VideoPluginHost = static_cast<INkVideoPluginHost*>(host);
    return hr;
}

// Whether the frame, made at the placement's place and size (maximized if it says so), stands where
// setting the placement would put it: a placement's position is in work-area coordinates, the same
// as the screen's when the primary work area starts at the screen's corner and holds the window,
// and a placement naming a minimized position of its own keeps it only when it is set.
// Setting it again would place, maximize and size the frame once more (under Wine some thirty
// requests to the window system, ten of them asking for the monitors).
bool MadeInPlace(const WINDOWPLACEMENT& placement)
{
    RECT work;
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0) || work.left != 0 || work.top != 0)
        return false;
    const RECT& r = placement.rcNormalPosition;
    return r.left >= work.left && r.top >= work.top && r.right <= work.right && r.bottom <= work.bottom &&
           (placement.flags & WPF_SETMINPOSITION) == 0;
}

void ShowNoWindowFrame(HWND frame, WINDOWPLACEMENT* placement)
{
    placement->showCmd = SW_HIDE;
    RECT& rc = placement->rcNormalPosition;
    SIZE font = NkGetUIFontSize(100);
    rc.right = rc.left + 60 * font.cx;
    rc.bottom = rc.top + GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYSIZEFRAME) + StatusBar_GetHeight();
    NkForceRectOntoDesktop(&rc, 80, 80);
    SetWindowPlacement(frame, placement);
}

void RestartCaptureApp(HWND frame)
{
    if (!FindWindowW(L"Klipra.4.0.Class.Frame", nullptr) || g_Prefs.captureAppKind != PREFS_APP_COMPANION)
        return;
    wchar_t line[MAX_PATH + 64];
    swprintf(line, MAX_PATH + 64, L"\"%ls\" /NOLOGO /NotifyWindow:%lX", g_Prefs.videoCaptureApp,
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(frame)));
    App_RunProgram(line, 0);
}

} // namespace

void App_InitMultiMonitor()
{
    g_EnumDisplayMonitors = EnumPrimaryMonitorOnly;
    if (!g_Prefs.useMultiMonitor)
        return;
    if (HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
        if (auto fn = reinterpret_cast<PFNAPPENUMMONITORS>(GetProcAddress(user32, "EnumDisplayMonitors")))
            g_EnumDisplayMonitors = fn;
    }
}

void App_InitDisplayAndFileIO(HINSTANCE)
{
    g_AppTimeFormat.nKind = static_cast<int32_t>(g_Prefs.defaultTimeFormat);
    g_AppTimeFormat.nSampleRate = static_cast<int32_t>(g_Prefs.defaultSampleRate);
    g_AppTimeFormat.dFrameRate = g_Prefs.defaultFrameRate;
    g_AppTimeFormat.dTempo = g_Prefs.defaultTempo;
    g_AppTimeFormat.nTimeSignature = g_Prefs.defaultTimeSignature;
    g_AppTimeFormat.nOffset = g_Prefs.defaultRulerOffset;
    NkErrorHandler_SetLastError(0);

    // A windowless run with nothing to do is over before a splash would be seen.
    if (!(g_AppFlags & APPF_SPLASHCHOSEN)) {
        if (g_Prefs.hideSplash == 0 && !CmdLine_RunsNothing())
            g_AppFlags |= APPF_SHOWSPLASH;
        else
            g_AppFlags &= ~APPF_SHOWSPLASH;
    }
    App_InitMultiMonitor();

    // The splash goes where the frame will open. Its thread is started once the frame shows: made
    // beside the frame, its window slowed the frame's creation and show.
    g_SplashPlacement = {};
    g_SplashPlacement.length = sizeof(g_SplashPlacement);
    NkLoadWindowPlacement(g_hPrefStore, 100, NKWP_DEFAULTMAXIMIZED, &g_SplashPlacement);

    // Start-up's worker made them beside the window-system connection.
    if (g_DisplayAndFileIOReady)
        return;
    InitPalette();
    App_TraceStep("Palette");
    CreateFileIOManager();
    JoinFileIOManager();
}

HWND App_Init(HINSTANCE instance, int showCommand)
{
    App_TraceStep("App_Init");
    App_ClearGlobals();
    App_InstallModelHooks();
    App_InstallWindowHooks();
    g_hInstance = instance;
    g_IsWin95 = NkIsWin95();
    g_UIThreadId = GetCurrentThreadId();
    g_IsHighColor = NkIsHighColor();
    g_RepaintEnabled = 1;
    GetSystemInfo(&g_SystemInfo);
    App_ProgramPath();

    HWND frame = nullptr;
    NKRESULT hr = Step("NkLang_Open", NkLang_Open(&g_hLang, instance, 0, 0));
    if (NK_FAILED(hr))
        return Fail(hr, frame);

    g_OtherInstance = FindWindowW(kFrameClass, nullptr) != nullptr;

    if (Step("NkKernel_CheckVersion", NkKernel_CheckVersion(nullptr, kProductName, NK_PRODUCT_VERSION, 3, 0)) != 0)
        return EndSilently(NK_E_FAIL);

    NkMsgBoxSetAppData(instance, nullptr, kStoreRoot);

    App_ParseCommandLine();
    App_TraceStep("App_ParseCommandLine");

    // Files and scripts named to a second start go to the instance already running, when it takes them.
    if (const wchar_t* handOver = CmdLine_HandOverText(CmdLine_GetProcessCommandLine())) {
        if (HWND running = HandOver_FindRunningFrame(kFrameClass)) {
            LRESULT answer = HandOver_SendText(running, HANDOVER_COMMANDLINE, handOver, 30000);
            if (answer != 0 && answer != HANDOVER_NOTSENT) {
                App_TraceStep("App_Init.HandedOver");
                return EndSilently(NK_S_OK);
            }
        }
    }

    // Without a window, and in a run that ends with its command line, nobody answers a box.
    if (App_IsUnattended())
        App_AnswerBoxesUnattended();

    hr = Step("NkMetric_Open", NkMetric_Open(&g_hPrefStore, App_TestStoreRoot(kStoreRoot), NK_PRODUCT_VERSION, nullptr));
    if (NK_FAILED(hr))
        return Fail(hr, frame);
    if (hr != 0)
        return EndSilently(hr);
    // The preferences are read from a snapshot at the start and compared with one at the close: the
    // copy kept spares the close reading the whole store again.
    NkMetric_KeepMirror(g_hPrefStore);
    // The temporary files a run makes are recorded there too: the next start may have another
    // temporary folder than the notes of this one.
    NkTempNote_SetStore(g_hPrefStore);
    VideoTemplate_SetStore(g_hPrefStore);
    EditDetails_SetTemplateStore(g_hPrefStore);
    PanCropWnd_SetPresetStore(g_hPrefStore);
    TrackMotionWnd_SetLayoutStore(g_hPrefStore);

    wchar_t subStore[64];
    swprintf(subStore, 64, L"%ls.%d", L"Plug-In Manager", 1);
    hr = Step("NkMetric_OpenSubKey", NkMetric_OpenSubKey(&g_hPluginStore, g_hPrefStore, subStore));
    if (NK_FAILED(hr))
        return Fail(hr, frame);
    if (hr != 0)
        return EndSilently(hr);

    swprintf(g_VersionText, 64, L"%ls", L"Version 5.0a (Build 134)");
    NkPrintF_AddToken(L"AppName", Brand_GetName(BRAND_SHORTNAME));
    NkPrintF_AddToken(L"AppName.Full", Brand_GetName(BRAND_FULLNAME));
    NkPrintF_AddToken(L"AppName.Title", Brand_GetName(BRAND_FULLNAME));
    wcsncpy(g_AppTitle, Brand_GetName(BRAND_FULLNAME), 259);
    g_AppTitle[259] = 0;
    App_TraceStep("Brand_Tokens");

    LoadPreferencesBesideWindowSystem();

    NkWheel_Initialize(instance, g_Prefs.mouseWheel);
    App_TraceStep("NkWheel_Initialize");

    App_InitDisplayAndFileIO(instance);
    App_TraceStep("App_InitDisplayAndFileIO");
    App_PrepareCommandLineRender();

    // Whether another instance's frame exists, asked before this one's own frame is made: its
    // preview files are not deleted (below, once the frame shows).
    const bool otherFrame = FindWindowW(kFrameClass, nullptr) != nullptr;

    hr = Step("StartJobThread", StartJobThread(instance) ? NK_S_OK : NK_E_OUTOFMEMORY);
    if (NK_FAILED(hr))
        return Fail(hr, frame);

    // Envelopes removed while the engine may read them are parked instead of freed.
    {
        tENVELOPEHOOKS hooks = {};
        hooks.pfnIsPlayingOrMonitoring = [] { return Transport_IsPlaying() || Transport_IsRecMonitoring(); };
        hooks.pfnGetParamValueAtCursor = [](CParamSet* params, int32_t type, int32_t index, float* value) {
            *value = ParamSet_GetValueAtCursor(params, type, index);
            return true;
        };
        hooks.pfnSetParamDefault = ParamSet_SetDefault;
        hooks.pfnLoadParamInfo = Plugins_LoadParamInfo;
        Envelope_SetHooks(&hooks);
        // Automation writing asks the transport and the mouse.
        tPARAMSETHOOKS params = {};
        params.pfnGetPosition = [] { return Transport_GetPosEx(0); };
        params.pfnIsPlaying = [] { return Transport_IsPlaying() || Transport_IsRecording(); };
        params.pfnIsLeftButtonDown = [] { return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0; };
        ParamSet_SetHooks(&params);
        // An undo of a recording stops the transport first; a step that needs a quiet engine runs
        // with the transport suspended and the Video Preview's renderers paused.
        tUNDOENGINEHOOKS engines = {};
        engines.pfnIsRecording = [] { return Transport_IsRecording(); };
        engines.pfnIsTransportOpen = [] { return Transport_IsAnyOpen(); };
        engines.pfnSuspendTransport = [] { return Transport_Suspend(); };
        engines.pfnResumeTransport = [] { return Transport_Resume(0); };
        engines.pfnPausePreviews = []() -> NKRESULT {
            VideoPreview_PauseRenderers();
            return NK_S_OK;
        };
        engines.pfnResumePreviews = [] { VideoPreview_ResumeRenderers(); };
        engines.pfnStopTransport = []() -> NKRESULT {
            Transport_StopAllEntry(1, 1);
            return NK_S_OK;
        };
        UndoBuffer_SetEngineHooks(&engines);
    }

    hr = Step("VideoEngine_Create", VideoEngine_Create());
    if (NK_FAILED(hr))
        return Fail(hr, frame);
    if (hr != 0)
        return EndSilently(hr);

    Step("NkVideoKeyframe_SetDefaultKeyframeType", NkVideoKeyframe_SetDefaultKeyframeType(g_Prefs.defVideoKeyframeType));

    // A fault of a render callback on the worker is reported once under its name and the worker goes
    // on; any other fault there is reported and ends the program.
    VideoCache_SetThreadGuard(App_EnterGuard, App_LeaveGuard);
    VideoCache_SetFaultReport(App_ReportException);
    hr = Step("VideoCache_Startup", VideoCache_Startup());
    if (NK_FAILED(hr))
        return Fail(hr, frame);

    tPROJECT* project = Project_Create();
    hr = Step("Project_Create", project ? NK_S_OK : NK_E_OUTOFMEMORY);
    if (NK_FAILED(hr)) {
        Project_Destroy(project, 1);
        return Fail(hr, frame);
    }
    App_SetCurrentProject(project);
    App_TraceStep("App_SetCurrentProject");

    WINDOWPLACEMENT placement = {};
    placement.length = sizeof(placement);
    showCommand = SW_SHOWNORMAL;
    if (NkLoadWindowPlacement(g_hPrefStore, 100, NKWP_DEFAULTMAXIMIZED, &placement) == 1)
        showCommand = SW_SHOWMAXIMIZED;
    NkFixWindowPlacement(&placement);
    App_TraceStep("NkLoadWindowPlacement");

    // The frame shows its own box when it cannot be created; start-up then runs its remaining steps and
    // returns none.
    frame = MainFrame_CreateWindow(instance, &placement);
    if (NK_FAILED(Step("MainFrame_Create", frame ? NK_S_OK : NK_E_NOWINDOW))) {
        if (frame) {
            DestroyWindow(frame);
            frame = nullptr;
        }
        g_StartupResult = NK_E_NOWINDOW;
    }

    App_OpenJoystick(g_Prefs.enableJoystick ? 1 : 0);
    App_TraceStep("App_OpenJoystick");

    // Behind a splash the frame shows without taking the activation. The splash's own thread is
    // started as the frame shows, and the frame does not wait for its window (under Wine that costs
    // up to tens of milliseconds): it takes its own show once it is known that no splash came up.
    bool behindSplash = false;
    if (frame) {
        if (g_AppFlags & APPF_NOWINDOW) {
            ShowNoWindowFrame(frame, &placement);
        } else {
            behindSplash = Splash_IsWanted();
            placement.showCmd = behindSplash ? SW_HIDE : showCommand;
            if (MadeInPlace(placement))
                ShowWindow(frame, behindSplash ? SW_SHOWNA : SW_SHOW);
            else
                SetWindowPlacement(frame, &placement);
        }
        if (App_IsTracing()) {
            char step[32];
            snprintf(step, sizeof step, "Frame.Placement %u", placement.showCmd);
            App_TraceStep(step);
        }
        if (!IsWindowVisible(frame))
            ShowWindow(frame, SW_SHOWNA);
        if (IsZoomed(frame))
            App_TraceStep("Frame.Maximized");
        App_TraceStep("Frame.Shown");
        Splash_Show(&g_SplashPlacement);
        // The recent projects and the Explorer's media types wait for the show: its paint needs neither.
        MainFrame_CompleteCreate(frame);
        // Which of the DLLs the frame does not need were loaded before it showed.
        if (App_IsTracing()) {
            for (const char* dll : {"comctl32.dll", "comdlg32.dll", "msacm32.dll", "msdmo.dll", "msvfw32.dll",
                                    "oleaut32.dll", "winmm.dll"}) {
                char step[64];
                snprintf(step, sizeof step, "Frame.EarlyDll %s", dll);
                if (GetModuleHandleA(dll))
                    App_TraceStep(step);
            }
        }
    }

    // What the frame does not need comes after it shows, in its order. A step that fails here ends
    // the run as it would have before the frame: after the box the frame goes, and no loop runs.
    auto failShown = [&frame](NKRESULT failed) {
        Fail(failed, frame);
        if (frame)
            DestroyWindow(frame);
        return static_cast<HWND>(nullptr);
    };

    // Nothing before the show uses OLE: loading it there cost the frame about ten milliseconds.
    hr = Step("NkOleInit", NkOleInit(1) ? NK_S_OK : NK_E_UNEXPECTED);
    if (NK_FAILED(hr))
        return failShown(hr);
    g_OleInitialised = 1;

    // A windowless run that ends with a command line that asks for nothing plays and records
    // nothing: the drivers are not asked (their first question loads them), unless something does
    // use the transport after all.
    const bool nothing = CmdLine_RunsNothing();
    if (!nothing)
        StartDriverProbe();
    // A run that ends with its command line builds the plug-in lists when its work first reads
    // them: with nothing to do it loads none of them (tens of milliseconds under Wine).
    if (g_AppFlags & APPF_EXIT) {
        Plugins_EnumerateOnFirstUse(instance);
        App_TraceStep("Plugins_EnumerateOnFirstUse");
    } else {
        Plugins_Enumerate(instance);
        App_TraceStep("Plugins_Enumerate");
    }
    // A run with nothing to do makes no window of theirs: their library is not loaded.
    if (!nothing) {
        INITCOMMONCONTROLSEX icc = {sizeof(icc), 0x16FF};
        InitCommonControlsEx(&icc);
        App_TraceStep("InitCommonControlsEx");
    }

    hr = InitVideoPluginHost();
    if (NK_FAILED(hr))
        return failShown(hr);

    // A missing logo is no error.
    g_LogoDib = NkLoadResourcePngDib(g_hLang, MAKEINTRESOURCEW(IDB_LOGO));
    if (App_IsTracing()) {
        char step[64] = "NkLoadResourcePngDib.NoLogo";
        if (g_LogoDib)
            snprintf(step, sizeof step, "NkLoadResourcePngDib.Logo %ldx%ld", static_cast<long>(g_LogoDib->biWidth),
                     static_cast<long>(g_LogoDib->biHeight));
        App_TraceStep(step);
    }

    if (!otherFrame) {
        Render_CleanupPreviewFiles();
        App_TraceStep("Render_CleanupPreviewFiles");
    }
    // Another instance's temporary files are its own: only those of ended runs go.
    StartLeftoverSweep();

    // The transport waits for the audio and MIDI drivers, which are still being probed while the
    // frame is made; the frame does not need them.
    Transport_DeferDevices(nothing ? 1 : 0);
    hr = Step("Transport_Startup",
              Transport_Startup(g_Prefs.transportCreationFlags,
                                g_Prefs.mixerAudioCreationFlags | g_Prefs.mixerMidiCreationFlags |
                                    g_Prefs.mixerCreationFlags));
    if (NK_FAILED(hr))
        return failShown(hr);

    hr = Step("KeyframeCurves_Init", KeyframeCurves_Init(&g_KeyframeCurves, App_GetPalette()));
    if (NK_FAILED(hr))
        return failShown(hr);
    VideoFxWnd_InstallHooks();

    Step("AudioEngine_Init", AudioEngine_Init());
    Metronome_Rebuild(120.0, 4, 1.0, 0, 0, 0);
    MidiPorts_Load(g_hPrefStore);
    // Without the drivers no stored port is listed: the first use matches them.
    if (!Transport_AreDevicesPending()) {
        Transport_ApplyMidiPorts();
        Transport_ApplySyncSettings();
    }
    App_TraceStep("Transport_ApplySettings");

    g_PublishComponent = Publish_Load();
    g_NetMediaComponent = NetMedia_Load();
    App_TraceStep("Publish_Load");

    hr = Step("App_CreateFrameworkApp", App_CreateFrameworkApp(instance));
    if (NK_FAILED(hr))
        return failShown(hr);

    // No image, no thread, or closed while it was being made: the frame is shown as without a
    // splash. (Asked here, the splash's thread made its window while the steps above ran.)
    if (frame && behindSplash && !Splash_WaitShown()) {
        placement.showCmd = showCommand;
        SetWindowPlacement(frame, &placement);
        App_TraceStep("Frame.ShownWithoutSplash");
    }

    if (frame) {
        // The saved tool windows open over the shown frame; a run that ends with its command line
        // (a render and exit) opens none of them.
        if (g_AppFlags & APPF_EXIT)
            g_MainFrame->flags |= MFF_KEEPLAYOUT;
        else if (!(g_AppFlags & APPF_NOWINDOW))
            MainFrame_ApplyStartupLayout(g_MainFrame);
        PostMessageW(frame, FRAMEMSG_INITCOMPLETE, reinterpret_cast<WPARAM>(g_hSplash), 0);
        App_TraceStep("Frame.InitCompletePosted");
    }

    Project_CaptureSavedMuteSolo(project);
    App_TraceStep("Project_CaptureSavedMuteSolo");

    Step("VideoDevice_Startup", VideoDevice_Startup(&g_VideoDeviceMgr, frame, g_Prefs.videoDeviceClsid));

    hr = Step("NkWtsRegisterSessionNotification", NkWtsRegisterSessionNotification(g_hFrame, 0));
    g_SessionNotifications = NK_SUCCEEDED(hr);

    RestartCaptureApp(frame);
    App_TraceStep("CaptureApp");

    ScriptHost_Create();
    App_TraceStep("ScriptHost_Create");

    if (NK_FAILED(hr))
        return Fail(hr, frame);
    App_TraceStep(frame ? "App_Init.Done" : "App_Init.NoFrame");
    return frame;
}

int App_FinalExitCode(int loopExitCode)
{
    if (NK_FAILED(g_StartupResult))
        return loopExitCode == APP_EXIT_SUCCESS ? APP_EXIT_FAILED : loopExitCode;
    if (g_StartupResult > 0 && !g_MainFrame && loopExitCode == APP_EXIT_SUCCESS)
        return APP_EXIT_CANCELLED;
    // A batch run's exit code covers the command line's own actions as well as its jobs.
    const int line = (g_AppFlags & APPF_EXIT) ? CmdLine_ExitCode() : APP_EXIT_SUCCESS;
    if ((loopExitCode == APP_EXIT_SUCCESS || loopExitCode == APP_EXIT_CANCELLED) && line > loopExitCode)
        return line;
    return loopExitCode;
}

int App_Shutdown(HINSTANCE instance, int exitCode)
{
    App_TraceStep("App_Shutdown");
    // The process ends right after (TerminateProcess in WinMain): what only frees may be left to it.
    if (g_CloseEndsProcess)
        Mem_SetProcessEnding(1);
    EndDriverProbe();
    EndLeftoverSweep();
    Splash_End();
    ScriptHost_Destroy();
    App_TraceStep("ScriptHost_Destroy");
    ScriptObjects_SetPlugInHooks(nullptr);

    if (g_SessionNotifications)
        NkWtsUnRegisterSessionNotification(g_hFrame);
    g_SessionNotifications = 0;
    App_TraceStep("NkWtsUnRegisterSessionNotification");

    Publish_Release(g_PublishComponent);
    NetMedia_Release(g_NetMediaComponent);
    g_PublishComponent = nullptr;
    g_NetMediaComponent = nullptr;
    App_TraceStep("Publish_Release");

    NkDibFree(g_LogoDib, 0);
    g_LogoDib = nullptr;

    VideoDevice_Shutdown(&g_VideoDeviceMgr);
    App_TraceStep("VideoDevice_Shutdown");
    ExtCtl_Shutdown();
    App_TraceStep("ExtCtl_Shutdown");

    App_OpenJoystick(0);
    App_TraceStep("App_OpenJoystick.Close");

    bool frameExisted = false;
    if (g_MainFrame) {
        MainFrame_Teardown(instance);
        frameExisted = true;
        App_TraceStep("MainFrame_Teardown");
    }
    // Start-up installs the fonts before it makes the frame, which may never have come.
    Fonts_Uninstall();

    AudioEngine_Shutdown();
    App_TraceStep("AudioEngine_Shutdown");

    if (tPROJECT* project = g_CurrentProject) {
        App_SetCurrentProject(nullptr);
        Project_Destroy(project, 1);
        App_TraceStep("Project_Destroy");
    }
    // No worker may be freeing into the heap while the process ends.
    Project_WaitForDestroys();

    MediaPool_CloseAppPool();
    App_TraceStep("MediaPool_CloseAppPool");
    // What the records knew of their files, for the next run's reads.
    KnownMedia_Save();
    App_TraceStep("KnownMedia_Save");

    // Ports never listed keep what the store holds.
    if (!Transport_AreDevicesPending())
        MidiPorts_Save(g_hPrefStore);
    Transport_Shutdown();
    App_TraceStep("Transport_Shutdown");

    StopJobThread(instance);
    App_TraceStep("StopJobThread");
    // A command line's render may have left its templates being listed.
    Render_EndPreparing();

    App_EndDrawDib();
    if (g_Palette)
        DeleteObject(g_Palette);
    g_Palette = nullptr;

    if (frameExisted && !(g_AppFlags & APPF_NOWINDOW)) {
        SavePreferences(&g_Prefs);
        App_TraceStep("SavePreferences");
        SaveKeyboardMaps();
        App_TraceStep("SaveKeyboardMaps");
    }
    Ui_DestroyAnimTip();

    VideoCache_Shutdown();
    App_TraceStep("VideoCache_Shutdown");

    App_DestroyFrameworkApp();
    App_TraceStep("App_DestroyFrameworkApp");

    KeyframeCurves_Free(&g_KeyframeCurves);
    App_TraceStep("KeyframeCurves_Free");

    if (g_VideoPluginHost) {
        g_VideoPluginHost->Release();
        g_VideoPluginHost = nullptr;
    }
    NkVideoPlugin_SetToNonSharedMode(nullptr, nullptr, 0, nullptr);
    App_TraceStep("NkVideoPlugin.Release");

    if (g_hLang)
        NkLang_Close(g_hLang);
    PanCropWnd_SetPresetStore(nullptr);
    TrackMotionWnd_SetLayoutStore(nullptr);
    NkTempNote_SetStore(nullptr);
    if (g_hPrefStore)
        NkMetric_Close(g_hPrefStore);
    if (g_hPluginStore)
        NkMetric_Close(g_hPluginStore);
    g_hLang = nullptr;
    g_hPrefStore = nullptr;
    g_hPluginStore = nullptr;
    App_TraceStep("NkLang_Close");

    if (g_FileIOManager) {
        Media_SetFileIOManager(nullptr);
        g_FileIOManager->Release();
        g_FileIOManager = nullptr;
        App_TraceStep("FileIOManager.Release");
    }
    Media_SetServices(nullptr);

    if (g_OleInitialised)
        NkOleUninit(1);
    g_OleInitialised = 0;
    App_TraceStep("NkOleInit.End");
    NkMsgBoxSetNoUIHook(nullptr);
    App_TraceStep("App_Shutdown.Done");
    return exitCode;
}
