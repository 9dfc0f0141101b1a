// What the Media Pool does to media: removing them from the project (their takes and events too,
// optionally their files), selecting the timeline events that use them, exploring their folder and
// the open list of the selected media.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "result.h"

struct tMEDIA;
struct tNKLIST;
struct tPROJECT;

// The removal's questions: Yes (IDYES), Yes to All (100), No (IDNO) or Cancel (IDCANCEL). With a
// check box text the box shows it set as *checked and writes the user's choice back.
enum : int { POOLCONFIRM_YESTOALL = 100 };
typedef int (*PFNPOOLCONFIRM)(HWND owner, const wchar_t* text, const wchar_t* checkText, bool* checked);
// Tests answer the questions themselves; null restores the box.
void MediaPool_SetConfirmHook(PFNPOOLCONFIRM hook);
// The same box for other questions about media (Yes, No; the check box as above).
int MediaPool_Ask(HWND owner, const std::wstring& text, const wchar_t* checkText, bool* checked);
// A string of the program's resources, and one with a %s filled in.
std::wstring MediaPool_Text(UINT id);
std::wstring MediaPool_FormatText(UINT id, const wchar_t* arg);

// Takes the media out of the project as one undo step "Media Removed from Project": every take
// using them (after a question per take while media are in use and the confirmation preference is
// on), every event left without takes, then the media with no uses left (their subclips first).
// With deleteFiles their files and peak files are deleted after a question each. A cancelled
// removal changes nothing and answers success.
[[nodiscard]] NKRESULT MediaPool_RemoveMediaFromProject(tPROJECT* project, const std::vector<tMEDIA*>& media,
                                                        bool deleteFiles, HWND owner);
// Selects on the main timeline every event whose active take uses one of the media.
void MediaPool_SelectTimelineEvents(const std::vector<tMEDIA*>& media, bool extend);
// Opens the media's folder in the shell; an error box when that fails.
void MediaPool_ExploreFolder(const tMEDIA* media, HWND owner);
// Opens the folder in the shell's explorer, owned by the main frame; an error box over the owner
// when that fails. False when it failed.
bool MediaPool_ExplorePath(const wchar_t* folder, HWND owner);
// Takes the place of the shell's explorer (tests); null puts the shell back.
void MediaPool_SetExploreHook(bool (*hook)(const wchar_t* folder));
// The open list of the online media (null when none); the caller destroys it.
tNKLIST* MediaPool_BuildOpenList(const std::vector<tMEDIA*>& media);

// The selected media's file-format properties (their readers' own texts or settings). Query mode
// only answers whether one of them can be edited; apply mode asks the user for each and, when
// something changed, writes it with the file closed and opens the media again, its tracks then
// rebuilt. The first failure is the answer (0x8004E009 for an offline media).
[[nodiscard]] NKRESULT MediaPool_FileFormatProperties(HWND owner, const std::vector<tMEDIA*>& media, bool queryOnly,
                                                      bool* canEdit);
