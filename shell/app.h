// Start-up and shutdown: the process entry's two long procedures and the application globals.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "nklang.h"
#include "nkmetric.h"
#include "result.h"

struct INkFileIOManager;
struct INkVideoPluginHost;

// Process exit codes.
enum : int {
    APP_EXIT_SUCCESS   = 0,
    APP_EXIT_CANCELLED = 1,
    APP_EXIT_FAILED    = 2,
    APP_EXIT_CRASHED   = 99,
};

extern HINSTANCE g_hInstance;
extern int g_IsWin95;
extern int g_IsHighColor;
extern int g_OtherInstance;
extern SYSTEM_INFO g_SystemInfo;
extern HNKLANG g_hLang;
extern HNKMETRIC g_hPrefStore;
extern HNKMETRIC g_hPluginStore;
extern wchar_t g_AppTitle[260];
extern wchar_t g_VersionText[64];
extern HWND g_hSplash;
extern HPALETTE g_Palette;
extern HANDLE g_hDrawDib;
extern BITMAPINFOHEADER* g_LogoDib;
extern INkFileIOManager* g_FileIOManager;
extern INkVideoPluginHost* g_VideoPluginHost;
extern int g_RestartOnExit;
extern int g_RepaintEnabled;
// Set by the program's entry: a confirmed close ends the windows where they stand (each procedure
// runs its end, nothing is destroyed) and leaves them to the end of the process. Off in programs that
// host the frame themselves (tests, benchmarks), which destroy it.
extern int g_CloseEndsProcess;

// The result of start-up: negative when a step failed (the run then exits with a failure code).
extern NKRESULT g_StartupResult;

// Returns the frame window, or null when start-up ended (the show command is not used).
HWND App_Init(HINSTANCE instance, int showCommand);
// Takes the system down in its order; returns the exit code it was given.
int App_Shutdown(HINSTANCE instance, int exitCode);
// The exit code of a run whose loop ended with loopExitCode (a failed start-up never exits with 0).
int App_FinalExitCode(int loopExitCode);

void App_InitDisplayAndFileIO(HINSTANCE instance);
void App_InitMultiMonitor();
// The program's own path, asked of the system once: every later asking takes the loader's lock,
// which start-up's driver probe holds for tens of milliseconds. Empty when it could not be read.
const wchar_t* App_ProgramPath();

// The monitor enumeration routine chosen by App_InitMultiMonitor.
typedef BOOL (WINAPI *PFNAPPENUMMONITORS)(HDC dc, LPCRECT clip, MONITORENUMPROC callback, LPARAM data);
extern PFNAPPENUMMONITORS g_EnumDisplayMonitors;

HPALETTE App_GetPalette();
// The application's DrawDib context, begun on the display palette at its first use (Video for
// Windows loads then): the palette handler's first message on a display of palette colours. Null
// when none could be opened. App_EndDrawDib closes it.
HANDLE App_GetDrawDib();
void App_EndDrawDib();
LRESULT App_OnPaletteMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

// A DIB (header, palette, bits) from the language module, or null; Res_FreeDib frees decoded ones only.
BITMAPINFOHEADER* Res_LoadDib(UINT id, SIZE* size, const LPCWSTR* types, int typeCount);
void Res_FreeDib(BITMAPINFOHEADER* dib);

NKRESULT App_CreateFrameworkApp(HINSTANCE instance);
void App_DestroyFrameworkApp();

// Clears the application globals (the first step of App_Init).
void App_ClearGlobals();
// Fills the table through which the document floor tells the engines and the windows (App_Init's
// second step; a test that runs the frame without App_Init calls it itself).
void App_InstallModelHooks();
// The Project Properties sheet's hooks (shell/props_glue.cpp); App_InstallModelHooks calls it.
void App_InstallProjectPropsHooks();
// The plug-in folder tree as the script objects see it.
void App_InstallScriptPlugInHooks();
// Fills the table through which the windows ask the shell for the frame (App_Init's third step;
// such a test calls it too).
void App_InstallWindowHooks();
// The framework's "Select one" dialog: the modal loop and the preview (part of App_InstallWindowHooks).
void App_InstallSelectOneHooks();
// Fills the table through which the job queue reaches the frame (part of App_InstallWindowHooks).
void App_InstallJobHooks();
// The disc commands' services of the shell.
void App_InstallCdHooks();
// The texts the help file's "{name}" lines stand for (the kernel's help text source).
int32_t NKCALL App_HelpText(const wchar_t* name, wchar_t* text, int32_t capacity);
