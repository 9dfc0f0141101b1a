/*
 * Holds the shell's process-wide handles, flags and text buffers, and puts them, together with the
 * loop, project and preference globals, into a known empty state. App_ClearGlobals only overwrites
 * values: it closes no handle and frees no memory, so whatever a global owns must be released
 * before the call. The program path stands apart, being worked out on first request and left alone
 * by the clearing.
 */
#include "shell/shell.h"

#include <string.h>

#include "include/prefs.h"
#include "shell/app.h"
#include "shell/app_loop.h"
#include "shell/cmdline.h"

HINSTANCE g_hInstance;
int g_IsWin95;
int g_IsHighColor;
int g_OtherInstance;
SYSTEM_INFO g_SystemInfo;
HNKLANG g_hLang;
HNKMETRIC g_hPrefStore;
HNKMETRIC g_hPluginStore;
wchar_t g_AppTitle[260];
wchar_t g_VersionText[64];
HWND g_hSplash;
HPALETTE g_Palette;
HANDLE g_hDrawDib;
BITMAPINFOHEADER* g_LogoDib;
INkFileIOManager* g_FileIOManager;
INkVideoPluginHost* g_VideoPluginHost;
int g_RestartOnExit;
int g_CloseEndsProcess;
int g_RepaintEnabled;
NKRESULT g_StartupResult;

const wchar_t* App_ProgramPath()
{
    struct tPROGRAMPATH {
        wchar_t path[MAX_PATH];
        tPROGRAMPATH()
        {
            DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
            // GetModuleFileNameW returns the buffer size when the path was cut short, so a
            // truncated path is treated like a failure and gives an empty string; up to 259
            // characters fit.
            if (n == 0 || n >= MAX_PATH)
                path[0] = 0;
        }
    };
    // The constructor runs once, on the first call, and the returned pointer stays valid
    // afterwards.
    static const tPROGRAMPATH s_Path;
    return s_Path.path;
}

void App_ClearGlobals()
{
    g_AppFlags = 0;
    g_PendingChanges.store(0);
    g_ProjectChanges.store(0);
    g_BusyCount.store(0, std::memory_order_release);
    g_UIThreadId = 0;
    g_CurrentProject = nullptr;
    g_CurrentProjectName[0] = 0;
    g_RecordFolder[0] = 0;
    g_RecordFolder2[0] = 0;
    g_hInstance = nullptr;
    g_IsWin95 = 0;
    g_IsHighColor = 0;
    g_OtherInstance = 0;
    memset(&g_SystemInfo, 0, sizeof(g_SystemInfo));
    g_hLang = nullptr;
    g_hPrefStore = nullptr;
    g_hPluginStore = nullptr;
    g_AppTitle[0] = 0;
    g_VersionText[0] = 0;
    g_hSplash = nullptr;
    g_Palette = nullptr;
    g_hDrawDib = nullptr;
    g_LogoDib = nullptr;
    g_FileIOManager = nullptr;
    g_VideoPluginHost = nullptr;
    g_RestartOnExit = 0;
    g_CloseEndsProcess = 0;
    g_RepaintEnabled = 0;
    g_StartupResult = NK_S_OK;
    // Every field of the preference record is zero until LoadPreferences runs.
    memset(&g_Prefs, 0, sizeof(g_Prefs));
    g_IdleHook = tAPPIDLEHOOK();
    g_Periodic = tAPPPERIODIC();
    g_MouseLeaveWnd = nullptr;
    g_ModelessDialog = nullptr;
    g_KeyFilterWnd = nullptr;
    g_ModalWnd = nullptr;
    // -2 stands for "no result given". App_RunModalLoop lets any other value override its own
    // result, so a zero here would read as an answer.
    g_ModalResult = -2;
    g_NotifyWnd = nullptr;
    g_NotifyInterval = 0;
}
