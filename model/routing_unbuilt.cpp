// The model's routing services, until the model builds them: there is nothing to route, and the
// commands that change routing answer "not implemented".
#include "model/model_frame.h"

#include "notbuilt.h"

tMIXERSTRIP* BusModel_FindStrip(tPROJECT*, int, int) { return nullptr; }
NKRESULT BusModel_AttachToEngine(tPROJECT*, int) { return NK_S_FALSE; }
