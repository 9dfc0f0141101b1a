// The model's routing, ripple and solo services, until the model builds them: there is nothing to
// route, no ripple waits, and the commands that change them answer "not implemented".
#include "model/model_frame.h"

#include "notbuilt.h"

int Project_GetCurrentOutputFx(tPROJECT*) { return 0; }
NKRESULT Ripple_Apply(tPROJECT*, uint32_t) { return Service_NotBuilt(); }

bool Ripple_GetPending(tPROJECT*, int64_t* time, int64_t* amount)
{
    if (time)
        *time = 0;
    if (amount)
        *amount = 0;
    return false;
}

NKRESULT BusModel_AddStrip(tPROJECT*, int, int, int, int) { return Service_NotBuilt(); }
bool BusModel_CanAddBus(tPROJECT*) { return false; }
bool BusModel_CanAddFx(tPROJECT*) { return false; }
int BusModel_GetFxCount(tPROJECT*) { return 0; }
tMIXERSTRIP* BusModel_FindStrip(tPROJECT*, int, int) { return nullptr; }
NKRESULT BusModel_AttachToEngine(tPROJECT*, int) { return NK_S_FALSE; }
void MixerStrip_NotifyData(tMIXERSTRIP*, int, int) {}
