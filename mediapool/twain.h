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
// File > Get Photo: without a source a box says so and nothing else happens.
NKRESULT Twain_GetPhotoCommand(HWND frame);
