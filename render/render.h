// Services of rendering, publishing and disc burning that the shell calls.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

struct tPROJECT;
struct tBGJOB;

void     Publish_DeleteTempMedia();
void     CdDevices_Terminate();
// For a render job, whether its progress dialog is shown on the frame's cover; 0 for other jobs.
int      RenderJob_GetUiState(tBGJOB* job);
NKRESULT SaveRender_Run(tPROJECT* project, tPROJECT* source, void* target, int save, int reserved);
NKRESULT Project_Save(tPROJECT* project, void* options);
NKRESULT Render_ToNewTrack(tPROJECT* project, int a, int b);
NKRESULT Render_PreviewInPlayer(tPROJECT* project, int a, int b);
NKRESULT DeviceRender_Start(tPROJECT* project, int mode);
NKRESULT DiscCommand_Dispatch(HWND frame, int id);
bool     CdLayout_HasTracks();
NKRESULT CdLayout_AlignToSectors(void* cdTracks, int a, int b, int c);
// The Make Movie wizard and its shortcuts (kind 0 the wizard, 1 print to tape, 2 create a CD,
// 3 a web page, 4 e-mail).
NKRESULT MakeMovieWizard_Run(int kind, HWND frame);
NKRESULT Internet_BrowseWebPage(HWND frame, int place);
