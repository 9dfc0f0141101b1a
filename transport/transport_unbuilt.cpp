// The parts of the transport not built yet: sync and MIDI, and external control answer "not
// implemented", and their notices change nothing.
#include "transport/transport.h"

#include "notbuilt.h"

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


void ExtCtl_Init() {}
void ExtCtl_Enable(int) {}
void ExtCtl_RunQueuedRequest(WPARAM, LPARAM) {}
void ExtCtl_OnChangeFlags(uint32_t, uint32_t) {}
void ExtCtl_NotifyModal(int, int) {}
void ExtCtl_UpdateMenu(HMENU) {}
void ExtCtl_RefreshStrips() {}
NKRESULT ExtCtl_OnMenuCommand(int) { return Service_NotBuilt(); }
