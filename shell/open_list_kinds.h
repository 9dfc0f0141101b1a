// Open-list entries that are not opened as media or documents: self-registering plug-in modules,
// CD audio tracks and zip archives.
#pragma once

#include <windows.h>

#include "media/open_list.h"
#include "nkzip.h"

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
// Opens a zip archive: every member is checked first (a refused one fails the whole archive before
// anything is written), then a destination folder is asked for (the archive's own folder offered),
// the members are extracted there (an existing file only when the user says Yes) and the first
// project among them is opened. 0 when the user cancels the folder; a failure adds a detail line
// naming the member and is returned for the caller's box. A run nobody attends asks nothing: it
// extracts beside the archive and keeps the files there.
[[nodiscard]] NKRESULT OpenList_OpenZipArchive(HWND owner, const wchar_t* path);
// Extracts every member of an open archive into folder (ending with a backslash), asking before
// each existing file, then opens the project files among the targets, extracted or kept. The
// failure that ended the walk, else the result of opening them.
[[nodiscard]] NKRESULT OpenList_ExtractZip(HWND owner, tNKZIP* archive, const wchar_t* folder);
