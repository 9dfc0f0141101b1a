// The parts of the transport not built yet: external control answers "not implemented", and its
// notices change nothing.
#include "transport/transport.h"

#include "notbuilt.h"

void ExtCtl_Init() {}
void ExtCtl_Enable(int) {}
void ExtCtl_RunQueuedRequest(WPARAM, LPARAM) {}
void ExtCtl_OnChangeFlags(uint32_t, uint32_t) {}
void ExtCtl_NotifyModal(int, int) {}
void ExtCtl_UpdateMenu(HMENU) {}
void ExtCtl_RefreshStrips() {}
NKRESULT ExtCtl_OnMenuCommand(int) { return Service_NotBuilt(); }
