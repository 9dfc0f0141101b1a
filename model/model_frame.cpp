// The model's routing services, until the model builds them: there is nothing to route, and the
// commands that change routing answer "not implemented".
#include "model/model_frame.h"

#include "notbuilt.h"

int Project_GetCurrentOutputFx(tPROJECT*) { return 0; }

NKRESULT BusModel_AddStrip(tPROJECT*, int, int, int, int) { return Service_NotBuilt(); }
bool BusModel_CanAddBus(tPROJECT*) { return false; }
bool BusModel_CanAddFx(tPROJECT*) { return false; }
int BusModel_GetFxCount(tPROJECT*) { return 0; }
tMIXERSTRIP* BusModel_FindStrip(tPROJECT*, int, int) { return nullptr; }
NKRESULT BusModel_AttachToEngine(tPROJECT*, int) { return NK_S_FALSE; }
void MixerStrip_NotifyData(tMIXERSTRIP*, int, int) {}
