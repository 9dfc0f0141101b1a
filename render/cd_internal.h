// What the CD files share among themselves, and the shell's services they call through hooks.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <string>

#include "nkcd.h"

struct tPREFS;

// A file's name without its folder and extension: the name a CD track takes from its media.
std::wstring CdLayout_FileStem(const wchar_t* path);

// The saved burn device of the preference record, as a description, and saving one (strings cut
// to 79 characters).
void CdDevices_LoadBurner(const tPREFS* prefs, tPARAMETERS_DEVDES* d);
void CdDevices_SaveBurner(tPREFS* prefs, const tPARAMETERS_DEVDES* d);
void CdDevices_LoadExtractor(const tPREFS* prefs, tPARAMETERS_DEVDES* d);
void CdDevices_SaveExtractor(tPREFS* prefs, const tPARAMETERS_DEVDES* d);

void CdShell_BeginModalCover();
void CdShell_EndModalCover();
void CdShell_GetLoopRegion(int64_t* start, int64_t* length);
// Opens a file the way File > Open does (the extracted tracks).
NKRESULT CdShell_OpenFile(const wchar_t* path);
// Opens the Preferences sheet at the CD Settings page.
void CdShell_ShowCdSettings(HWND owner);
// The kernel's done bar (a 0-100 meter), registered once.
void DoneBar_Register();
