// Services of rendering, publishing and disc burning that the shell calls.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

struct tPROJECT;
struct tBGJOB;
struct tNKLIST;

void     Publish_DeleteTempMedia();
void     CdDevices_Terminate();
// For a render job, whether its progress dialog is shown on the frame's cover; 0 for other jobs.
int      RenderJob_GetUiState(tBGJOB* job);
// The progress dialog of the running render, or null.
HWND     RenderProgress_GetDialog();
// Render As: the Save dialog with the template pane (path in: the start name; out: the chosen
// file). A media file is queued for rendering; for the project (16) or EDL text (32) *chosenKind
// says so and the caller saves (copyMedia: the user asked to copy the media beside it). 0x4E001
// when the project has nothing to render; S_FALSE when the dialog was cancelled.
NKRESULT SaveRender_Run(tPROJECT* project, HWND owner, wchar_t* path, uint32_t* chosenKind, int* copyMedia);
// Save As: the same dialog with the project and EDL text types (path in and out, MAX_PATH).
// 0x8004E00C when cancelled.
NKRESULT SaveRender_SaveAsDialog(tPROJECT* project, HWND owner, wchar_t* path, uint32_t* chosenKind, int* copyMedia);
// The copy media options (dialog 233): 1 on OK with the trim choice and the extra head and tail.
int      CopyMediaDlg_Run(HWND owner, int* trim, double* extraSeconds);
NKRESULT Project_Save(tPROJECT* project, void* options);
NKRESULT Render_ToNewTrack(tPROJECT* project, int offered, int restrict);
NKRESULT Render_PreviewInPlayer(tPROJECT* project, int prerender, int open);
NKRESULT DeviceRender_Start(tPROJECT* project, int mode);
NKRESULT DiscCommand_Dispatch(HWND frame, int id);
bool     CdLayout_HasTracks();
// 1 when every start and length of the list (null: the current project's layout) is a whole
// number of sectors; round moves them there, report adds a detail line for each that is not.
int      CdLayout_AlignToSectors(tNKLIST* list, int round, int report);
// The Make Movie wizard and its shortcuts (kind 0 the wizard, 1 print to tape, 2 create a CD,
// 3 a web page, 4 e-mail).
NKRESULT MakeMovieWizard_Run(int kind, HWND frame);
// The maker's web pages by number.
enum { INTERNET_PAGE_MAKER_HOME = 104 };
// Opens a web page in the system's browser; only http and https addresses are opened.
NKRESULT Internet_BrowseWebPage(HWND owner, const wchar_t* address);
NKRESULT Internet_BrowseWebPage(HWND owner, int place);
// The maker's site, "https://host" with no closing slash.
const wchar_t* Internet_GetMakerSite();
// Tests see the address instead of the browser (null: the browser again).
void Internet_SetBrowseHook(NKRESULT (*hook)(HWND owner, const wchar_t* address));

// The Internet session companion modules open web addresses through (exported by name). The
// record is the caller's: the user agent (260 characters), the session handle, reserved bytes.
struct inetsession_tag {
    wchar_t szAgent[260];
    void* hSession;
    uint8_t reserved[528];
};
#define NK_E_NOINTERNET ((NKRESULT)0x8004E0EC)
#define NK_E_URLNOTOPENED ((NKRESULT)0x8004E0ED)
extern "C" {
__declspec(dllexport) int32_t __cdecl INet_Create(inetsession_tag* session, const wchar_t* agent);
__declspec(dllexport) int32_t __cdecl INet_Destroy(inetsession_tag* session);
__declspec(dllexport) int32_t __cdecl INet_OpenURL(inetsession_tag* session, void** url, const wchar_t* address,
                                                   uint32_t flags);
__declspec(dllexport) int32_t __cdecl INet_CloseURL(void* url);
__declspec(dllexport) int32_t __cdecl INet_CloseHandle(void* handle);
}
