// Services of the Media Pool and Explorer windows that the shell calls.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

struct tDOCKITEM;
struct tMEDIA;

int      MediaPoolWnd_RegisterClasses(HINSTANCE instance);
void     MediaPoolWnd_UnregisterClasses(HINSTANCE instance);
NKRESULT MediaPoolWnd_Show(HWND frame, int close);
// Selects the media of the events' active takes (or of the media id, -1 none) in the list; with
// show all "All Media" is shown first, with extend the selection is kept. The first match is focused
// and scrolled to; answers the number selected.
struct tNKLIST;
int32_t  MediaPoolWnd_SelectMedia(const tNKLIST* events, int32_t mediaId, int showAll, int extend);
// Shows the pool (never closing it) and selects the events' media: NK_S_FALSE when none is there.
NKRESULT MediaPoolWnd_ShowAndSelect(HWND frame, const tNKLIST* events, int extend);
void     MediaPoolWnd_OnChange(tDOCKITEM* item, uint32_t changes, uint32_t projectChanges);
// Takes a media request posted to the frame (message 1641): the request when it is one of the
// Media Pool's own live requests (it is then removed from them), else null.
void*    MediaPoolWnd_TakeRequest(LPARAM request);
// The media of the path (in the current project's pool) joins the bin selected in the Media Pool,
// as one undo step "Add Media to Bin" (inside the caller's step when one is open); the media's
// entry is added only when the bin has none. NK_S_FALSE with nothing done for the root, a bin that
// is gone, or a path the pool does not hold.
NKRESULT MediaPoolWnd_AddMediaToSelectedBin(const wchar_t* path);
// The bin that media join: the one selected in the Media Pool (by id, in the current project),
// else the project's root. Selecting 0 or another project's bin selects the root.
void MediaPoolWnd_SelectBin(struct tPROJECT* project, uint32_t binId);
struct tMEDIABIN* MediaPoolWnd_GetSelectedBin(struct tPROJECT* project);
// The media's Properties sheet, run modally over the owner. With transaction the sheet is one undo
// step of the current project (the media's image taken before it shows); without, the caller's
// step holds the changes. 0x80070057 without a media, 0x8000FFFF when the page cannot be made.
NKRESULT MediaProperties_Show(HWND owner, tMEDIA* media, int transaction);
// The hand-over from the capture application and other programs (WM_COPYDATA), sizes already
// checked and paths terminated: open a file, take a captured file (media id or 0), replace a media,
// create a bin from a capture; and open the captured files that wait.
NKRESULT MediaPool_HandOverOpen(const wchar_t* path);
NKRESULT MediaPool_HandOverCaptured(const wchar_t* path, uint32_t mediaId);
NKRESULT MediaPool_HandOverReplace(const wchar_t* oldPath, const wchar_t* newPath);
NKRESULT MediaPoolWnd_CreateBinFromCapture(HWND mediaPool, const COPYDATASTRUCT* capture, int reserved);
void     MediaPool_OpenPendingCaptures();
NKRESULT ExplorerWnd_Show(HWND frame, int close);
bool     ExplorerWnd_IsEnabled();
// Stores the Explorer's folder and view for the next run (the end of the logon).
void     ExplorerWnd_SaveState();
// The Explorer's storage object is made with the stored favourites (the frame's creation).
void     ExplorerWnd_Startup();
// The Explorer's favourites are stored and its storage object goes (the frame's teardown).
void     ExplorerWnd_Teardown();
bool     Twain_IsAvailable(int reserved);
// Gives TWAIN the application's identity (its version text) and the frame window.
NKRESULT Twain_Init(const wchar_t* versionText, HWND frame);
// Loads the source manager and asks it whether any source exists, once (the first question about
// TWAIN does it too): NK_S_FALSE without a manager.
NKRESULT Twain_Load();
// Files at the path (empty: in any folder) appeared or changed: the Explorer, when it refreshes by
// itself (its preference), shows the folder again. User-interface thread.
void     Explorer_NotifyPathChanged(const wchar_t* path);
// The file extensions the Explorer shows as media (strings owned by the list), or null; the caller
// destroys the list.
struct tNKLIST* Explorer_BuildMediaExtensions();
