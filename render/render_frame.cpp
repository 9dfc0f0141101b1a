// Rendering's services to the frame and the dispatcher, until rendering is built: nothing is left
// to clean up, no render runs, the commands answer "not implemented".
#include "render/render.h"

void Publish_DeleteTempMedia() {}
void CdDevices_Terminate() {}
int RenderJob_GetUiState(tBGJOB*) { return 0; }
NKRESULT SaveRender_Run(tPROJECT*, tPROJECT*, void*, int, int) { return NK_E_NOTIMPL; }
NKRESULT Project_Save(tPROJECT*, void*) { return NK_E_NOTIMPL; }
NKRESULT Render_ToNewTrack(tPROJECT*, int, int) { return NK_E_NOTIMPL; }
NKRESULT Render_PreviewInPlayer(tPROJECT*, int, int) { return NK_E_NOTIMPL; }
NKRESULT DeviceRender_Start(tPROJECT*, int) { return NK_E_NOTIMPL; }
NKRESULT DiscCommand_Dispatch(HWND, int) { return NK_E_NOTIMPL; }
bool CdLayout_HasTracks() { return false; }
NKRESULT CdLayout_AlignToSectors(void*, int, int, int) { return NK_E_NOTIMPL; }
NKRESULT MakeMovieWizard_Run(int, HWND) { return NK_E_NOTIMPL; }
NKRESULT Internet_BrowseWebPage(HWND, int) { return NK_E_NOTIMPL; }
