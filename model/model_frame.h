// Services of the project model that the shell's dispatcher and frame call and that the model does
// not provide yet: routing, ripple and the solo by track type.
#pragma once

#include <stdint.h>

#include "result.h"
#include "model/track_compute.h"
#include "model/ripple.h"
#include "model/bus_routing.h"
#include "model/strip_data.h"

struct tPROJECT;
struct tMIXERSTRIP;

int          Project_GetCurrentOutputFx(tPROJECT* project);
tMIXERSTRIP* BusModel_FindStrip(tPROJECT* project, int kind, int index);
NKRESULT     BusModel_AttachToEngine(tPROJECT* project, int attach);
