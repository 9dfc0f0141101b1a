// The controls of mixer strips, output ports and tracks as the state object reads and writes them
// for drivers.
#pragma once

#include <vector>

#include "transport/extctl.h"

struct tMIXERSTRIP;

// The fader position of a peak level (1 at full scale, 0 at or below the floor in dB).
float ExtCtl_PeakToMeter(float level, float floorDb);

// The master, the buses and assignable effects in number order, then the output ports.
void    ExtCtlStrip_Walk(tPROJECT* project, std::vector<void*>* out);
bool    ExtCtlStrip_IsStrip(tPROJECT* project, const void* object);
bool    ExtCtlStrip_IsOutputPort(tPROJECT* project, const void* object);
HRESULT ExtCtlStrip_Fill(tPROJECT* project, void* object, tEXTCTLSTRIPINFO* info, uint32_t flags);
HRESULT ExtCtlStrip_Set(tPROJECT* project, void* object, const tEXTCTLSTRIPINFO* info, uint32_t flags);
// The routing value that sends the strip into a target (a port, bus or the master); 0x7fffffff when
// the strip cannot feed it.
int32_t ExtCtlStrip_RoutingOf(tPROJECT* project, const tMIXERSTRIP* strip, const void* target);

// A track's controls beyond fader, pan, mute and solo: automation word and touch, output, sends,
// meter; and the writes of selection, arm, automation mode and sends.
void    ExtCtlStrip_FillTrack(tPROJECT* project, tTRACK* track, tEXTCTLSTRIPINFO* info, uint32_t flags);
HRESULT ExtCtlStrip_SetTrack(tPROJECT* project, tTRACK* track, const tEXTCTLSTRIPINFO* info, uint32_t flags,
                             bool* changed);
