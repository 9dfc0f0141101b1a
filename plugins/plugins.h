// Services of the plug-in windows and effect chains that the shell calls.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "nkmetric.h"
#include "result.h"

struct tDOCKITEM;
struct tENVELOPE;
struct tPROJECT;

// The plug-in store the catalog and the chooser keep their settings in; set before enumerating.
void     Plugins_SetStore(HNKMETRIC store);
int      Plugins_Enumerate(HINSTANCE instance);
// Asks for the lists without building them: the first read builds them (or Plugins_Enumerate does).
void     Plugins_EnumerateOnFirstUse(HINSTANCE instance);
int      Plugins_FreeLists(HINSTANCE instance);
// Fills a bound effect-parameter envelope's names and parameter description from its plug-in.
NKRESULT Plugins_LoadParamInfo(tENVELOPE* envelope);
void     VideoFxWnd_DetachTarget(tDOCKITEM* item);
void     VideoFxWnd_OnChange(uint32_t changes, uint32_t projectChanges);
NKRESULT VideoFxWnd_Open(int targetKind, tPROJECT* project, int index);
// Lets the model's video effect chains reach the Video FX window; once at start-up.
void     VideoFxWnd_InstallHooks();
void     FxChainWnd_OnChange(uint32_t changes, uint32_t projectChanges);
// Tells the user of every plug-in that faulted in the audio engine since the last call, one box
// each; the number shown.
int      Plugins_ReportFxFaults();
// An open browser after its plug-ins' user presets changed (change bit 0x100).
void     PlugInBrowser_OnPresetsChanged(tDOCKITEM* item);
NKRESULT PlugInBrowser_ShowTransitions(HWND frame, int close);
NKRESULT PlugInBrowser_ShowVideoFx(HWND frame, int close);
NKRESULT PlugInBrowser_ShowGenerators(HWND frame, int close);
NKRESULT PlugInManager_Show(HWND frame, int close);
NKRESULT AudioPluginWnd_Show(HWND frame, int close);
// Runs the chooser for a new assignable FX strip and adds it with the chosen plug-ins as one step
// (nothing when none were chosen or the project has 32); NK_S_OK when a strip was added.
NKRESULT AssignableFx_InsertWithChooser(int openChainWindow);
// Lets the user pick assignable FX strips to delete; true when the dialog was confirmed.
bool     AssignableFx_RemoveWithDialog(HWND owner);
// Appends ":  " and the strip's plug-in names, ", " between them, as far as room allows.
void     AssignableFx_AppendPlugInNames(int32_t index, wchar_t* buffer, int32_t room);
