// The shell's own command handlers that the dispatcher calls and that are not built yet: file
// commands, layouts, the script menu, preferences, help, track and media commands.
#pragma once

#include <string>
#include <windows.h>

#include "result.h"

struct tMAINFRAME;
struct tPROJECT;
struct tTRACK;
struct tPREFS;

NKRESULT Cmd_OpenOrImport(tMAINFRAME* frame, int import, int mediaOnly);
NKRESULT Cmd_RunScriptDialog(tMAINFRAME* frame);
// The maker's product page for a place word ("Home", "News", "FAQ", "Support", "Feedback",
// "Updates"; "Media" for the media page) in the system's browser.
NKRESULT App_OpenProductPage(HWND frame, const wchar_t* place);
std::wstring App_GetProductPageAddress(const wchar_t* place);
NKRESULT App_ToggleAudioFxBypass();
bool     App_IsAudioFxBypassed();
// The script file of a script-menu command (ID_SCRIPT_FIRST to ID_SCRIPT_LAST); an empty text when
// there is none.
void     ScriptTable_GetPath(int id, wchar_t* path, int capacity);
// The image of a script-menu command: the picture "<script path>.png" beside the script, added to the
// command images the first time a menu asks; -1 for a script without one and outside the table.
int      ScriptTable_GetImage(int id);
void     BuildScriptMenu(HMENU popup);
NKRESULT RebuildScriptMenu();
// The help file of a kind (1 HTML help) at a topic with the viewer's command (the kernel's help call).
NKRESULT App_ContextHelp(int file, HWND owner, int topic, int kind);
