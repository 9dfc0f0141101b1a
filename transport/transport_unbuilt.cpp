// The transport's services to the frame and the dispatcher, until the transport is built: it is
// always stopped, its notices change nothing, its commands answer "not implemented".
#include "transport/transport.h"

#include "notbuilt.h"

void Transport_StopAllEntry(int, int) {}
NKRESULT Transport_StopPlayback(tPROJECT*, int64_t, int64_t) { return NK_S_FALSE; }
bool Transport_IsStopped() { return true; }
bool Transport_IsPlaying() { return false; }
bool Transport_IsRecording() { return false; }
bool Transport_IsRecMonitoring() { return false; }
NKRESULT Transport_ToggleExternalSync() { return Service_NotBuilt(); }
NKRESULT Transport_ToggleMtcOutput() { return Service_NotBuilt(); }
NKRESULT Transport_ToggleClockOutput() { return Service_NotBuilt(); }

void Transport_UpdateSyncMenu(HMENU popup, int mtcOutput, int clockOutput, int chase)
{
    // Nothing can sync yet.
    const int ids[] = {mtcOutput, clockOutput, chase};
    for (int id : ids) {
        CheckMenuItem(popup, static_cast<UINT>(id), MF_BYCOMMAND | MF_UNCHECKED);
        EnableMenuItem(popup, static_cast<UINT>(id), MF_BYCOMMAND | MF_GRAYED);
    }
}

void Transport_OnPlayStateMsg(WPARAM) {}
void Transport_OnStopped(WPARAM, LPARAM) {}
void Transport_OnPreviewStarted(WPARAM) {}
void Transport_OnPreviewStopped(WPARAM, LPARAM) {}
void Transport_OnRecordStarted(WPARAM, LPARAM) {}
void Transport_FinishRecording(WPARAM, LPARAM) {}
void Transport_OnEngineErrorMsg(WPARAM, LPARAM) {}

void ExtCtl_Init() {}
void ExtCtl_Enable(int) {}
void ExtCtl_RunQueuedRequest(WPARAM, LPARAM) {}
void ExtCtl_OnChangeFlags(uint32_t, uint32_t) {}
void ExtCtl_NotifyModal(int, int) {}
void ExtCtl_UpdateMenu(HMENU) {}
NKRESULT ExtCtl_OnMenuCommand(int) { return Service_NotBuilt(); }
