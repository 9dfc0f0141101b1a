// The model's routing, ripple and solo services, until the model builds them: there is nothing to
// route, no ripple waits, and the commands that change them answer "not implemented".
#include "model/model_frame.h"

#include "notbuilt.h"

NKRESULT Project_SetTypeSolo(tPROJECT*, int) { return Service_NotBuilt(); }
int Project_GetTypeSolo(tPROJECT*) { return 0; }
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

tMIXERSTRIP* BusModel_FindStrip(tPROJECT*, int, int) { return nullptr; }
NKRESULT BusModel_AttachToEngine(tPROJECT*, int) { return NK_S_FALSE; }
void MixerStrip_NotifyData(tMIXERSTRIP*, int, int) {}
