// Downloading media from the online media service: the service lists its media at
// "<address>/media/" (one name a line) and hands out each at "<address>/media/<name>", with the
// account and key of the publishing settings in the request's headers.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "result.h"

struct tPUBLISHSETTINGS;

// The names the service offers. Names that are not plain file names (a folder, "..", a drive,
// characters a file name cannot hold) are dropped: a name never leads outside the folder it is
// saved into. With a detail line: 0x8004E0EC (no connection, a reset, no answer in time) or
// 0x8004E007 (the service refused).
[[nodiscard]] NKRESULT NetMedia_List(const tPUBLISHSETTINGS* settings, std::vector<std::wstring>* names);

// Fetches one name into path, written first under a temporary name beside it and renamed when
// whole; a failure or a cancel leaves nothing. progress (may be null) gets bytes read and the
// total (-1 unknown); a true answer of cancel stops it with 0x8004E00C.
[[nodiscard]] NKRESULT NetMedia_Fetch(const tPUBLISHSETTINGS* settings, const wchar_t* name, const wchar_t* path,
                                      bool (*cancel)(void* data),
                                      void (*progress)(void* data, int64_t done, int64_t total), void* data);

// Whether a name from the service may become a file name as it is.
bool NetMedia_IsPlainName(const wchar_t* name);

// A path in folder for name that names no file yet: "name", else "name (2)", "name (3)" ...
std::wstring NetMedia_FreePath(const std::wstring& folder, const wchar_t* name);

// The dialog that lists the service's media (names, sorted) with the folder they are saved into;
// on OK chosen gets the names, folder the folder. false on Cancel.
bool NetMedia_ChooseDialog(HWND owner, const std::vector<std::wstring>& names, std::vector<std::wstring>* chosen,
                           std::wstring* folder);
// The open dialog (tests drive it), null when none.
HWND NetMedia_GetDialog();

// Downloads the chosen names into folder as a modal job; on success, on the user-interface
// thread, done gets the saved paths in order. A failure or cancel deletes every file of the batch.
// Without a job worker it runs here.
[[nodiscard]] NKRESULT NetMedia_QueueDownload(const tPUBLISHSETTINGS* settings, const std::vector<std::wstring>& names,
                                              const std::wstring& folder,
                                              void (*done)(const std::vector<std::wstring>& paths));

// File > Download Media without its last step: set-up when there is no service, the list, the
// dialog, the download; done opens the files. The messages of the command are shown here.
NKRESULT NetMedia_DownloadCommand(HWND owner, void (*done)(const std::vector<std::wstring>& paths));
