// Services of the project model that the shell's dispatcher and frame call and that the model does
// not provide yet: routing, ripple and the solo by track type.
#pragma once

#include <stdint.h>

#include "result.h"
#include "model/bus_routing.h"

struct tPROJECT;
struct tMIXERSTRIP;

NKRESULT     Project_SetTypeSolo(tPROJECT* project, int type);
int          Project_GetTypeSolo(tPROJECT* project);
int          Project_GetCurrentOutputFx(tPROJECT* project);
NKRESULT     Ripple_Apply(tPROJECT* project, uint32_t mode);
bool         Ripple_GetPending(tPROJECT* project, int64_t* time, int64_t* amount);
tMIXERSTRIP* BusModel_FindStrip(tPROJECT* project, int kind, int index);
NKRESULT     BusModel_AttachToEngine(tPROJECT* project, int attach);
void         MixerStrip_NotifyData(tMIXERSTRIP* strip, int code, int flag);
