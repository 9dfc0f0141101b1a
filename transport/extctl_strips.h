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

// The 5.1 master's channel pairs (front, rear, centre, LFE) as objects of their own: filled when the
// walk meets the master in 5.1 and kept after; none in stereo.
bool    ExtCtlStrip_IsPair(tPROJECT* project, const void* object);
HRESULT ExtCtlStrip_FillPair(tPROJECT* project, void* object, tEXTCTLSTRIPINFO* info, uint32_t flags);
HRESULT ExtCtlStrip_SetPair(tPROJECT* project, void* object, const tEXTCTLSTRIPINFO* info, uint32_t flags);
// Control changes of the 5.1 master for its pairs: every pair for channel mask 0xFFFFFFFF, else the
// first pair whose channels meet the mask.
void    ExtCtlStrip_NotifyPairs(const void* strip, uint32_t channelMask, uint32_t mask, uint32_t subCode);

// Input-port strips: three a port (both channels, the first, the second) in port order, as the
// objects drivers route record inputs from. Rebuilt after a routing rebuild (announce: each old one
// reported removed) and whenever the walk finds the project's ports changed.
void    ExtCtlStrip_WalkPortStrips(tPROJECT* project, std::vector<void*>* out);
bool    ExtCtlStrip_IsPortStrip(const void* object);
HRESULT ExtCtlStrip_FillPortStrip(tPROJECT* project, void* object, tEXTCTLSTRIPINFO* info, uint32_t flags);
void    ExtCtlStrip_RebuildPortStrips(tPROJECT* project, bool announce);
void    ExtCtlStrip_FreePortStrips();
// The port strip an audio track records from (null when its port is not open), and the port and
// channel mode (0 both, 1 first, 2 second) a port strip stands for.
void*   ExtCtlStrip_TrackInput(tPROJECT* project, const tTRACK* track);
bool    ExtCtlStrip_PortOfInput(const void* object, int32_t* port, int32_t* channelMode);

// A track's controls beyond fader, pan, mute and solo: automation word and touch, output, sends,
// meter; and the writes of selection, arm, automation mode and sends.
void    ExtCtlStrip_FillTrack(tPROJECT* project, tTRACK* track, tEXTCTLSTRIPINFO* info, uint32_t flags);
HRESULT ExtCtlStrip_SetTrack(tPROJECT* project, tTRACK* track, const tEXTCTLSTRIPINFO* info, uint32_t flags,
                             bool* changed);
// With a control, the automation bit 31 touches (set) or releases (clear) that control's parameter;
// true when that changed. A video track's fade, compositing mode and switch 5, each change one undo
// step; true when any changed.
bool    ExtCtlStrip_SetTrackTouch(tTRACK* track, const tEXTCTLSTRIPINFO* info, uint32_t flags);
bool    ExtCtlStrip_SetVideoTrack(tPROJECT* project, tTRACK* track, const tEXTCTLSTRIPINFO* info, uint32_t flags);
