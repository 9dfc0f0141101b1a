// Open-list entries that are not opened as media or documents: self-registering plug-in modules
// and CD audio tracks.
#pragma once

#include <windows.h>

#include "media/open_list.h"

// Asks whether to register (Yes) or un-register (No) a self-registering module and does it; a
// module that does not register itself is told so (0x80004001). A failed registration is told with
// its code. 1 when nothing was asked (the module cannot be read), else 0.
[[nodiscard]] NKRESULT OpenList_PromptSelfRegister(HWND owner, const wchar_t* path);
// Runs the prompt for every self-registering module of the list (the transport stopped first) and
// takes them out; the plug-ins are enumerated again afterwards.
[[nodiscard]] NKRESULT OpenList_RegisterPlugIns(tNKLIST* list, HWND owner);
// Extracts every CD audio track of the list to a file; the entry then names the file and is sniffed
// as the media it is (a failed extraction keeps its result in the entry). The last extraction's
// result.
[[nodiscard]] NKRESULT OpenList_ExtractCdTracks(tNKLIST* list, HWND owner);
