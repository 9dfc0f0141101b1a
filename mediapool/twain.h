// Photos from cameras and scanners through the TWAIN source manager ("TWAIN_32.DLL").
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "result.h"

// 1 while no source is known (without refresh the stored answer; with refresh the manager is asked).
int Twain_NoSourceAvailable(int refresh);
// The sources' product names: NK_S_FALSE when there is none, a failure when the manager fails.
[[nodiscard]] NKRESULT Twain_ListSources(std::vector<std::string>* names);
// File > Get Photo: the source is chosen (asked when there are several), its own dialog runs and
// every picture it hands over is saved in the project's recorded-files folder; once the source
// closes the Scanned Files dialog offers them and the rest join the Media Pool. Without a source a
// box says so and nothing else happens. NK_S_OK while the source runs, NK_S_FALSE when cancelled.
NKRESULT Twain_GetPhotoCommand(HWND frame);
// The identity (156 bytes, may be null) of the first source of the product name: NK_S_FALSE when
// none has it.
[[nodiscard]] NKRESULT Twain_SelectSourceByName(const wchar_t* name, void* identity);
// True while a source is open for an acquisition.
bool Twain_IsAcquiring();
// Stops a running acquisition as the progress window's Cancel does (the pictures so far are kept).
void Twain_StopAcquiring();
