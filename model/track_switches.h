// The track switches every window shares: the header's buttons, the track menus, the keys and the
// control surfaces all set mute, solo, phase, hidden and locked through these, so that a switch on a
// selected track reaches every selected track the same way whoever pressed it.
#pragma once

#include <stdint.h>

#include <vector>

#include "result.h"

struct tPROJECT;
struct tTRACK;

// The mute parameter a track shows: the automated one while its automation controls are shown and the
// caller did not ask for the non-automated one, else its static partner.
int32_t Track_MuteParamType(const tTRACK* track, int nonAutomated);
// 1.0 muted, 0.0 not, read from that parameter.
float Track_ReadMute(tTRACK* track, int nonAutomated);
// Writes the mute at the transport's position.
void Track_WriteMute(int muted, tTRACK* track, int nonAutomated);
// The header's mute toggles do nothing while the track shows its automation controls in read state:
// the envelope owns the value then.
bool Track_MuteFollowsEnvelope(const tTRACK* track);

// The tracks a switch pressed on the track reaches: the track first, then, when it is selected,
// every other selected track in list order.
std::vector<tTRACK*> Track_SwitchFollowers(tPROJECT* project, tTRACK* track);

// Each sets the switch on the track and, when the track is selected, on every other selected track.
// Mute, solo, hidden and locked leave no undo step; phase invert is one ("Track Phase Invert Change").
[[nodiscard]] NKRESULT Cmd_SetPhaseInvert(tPROJECT* project, tTRACK* track, int invert);
[[nodiscard]] NKRESULT Cmd_SetMute(tPROJECT* project, tTRACK* track, int muted, int nonAutomated);
// Exclusive: among the tracks of the track's type only this one may end muted.
[[nodiscard]] NKRESULT Cmd_ToggleMute(tPROJECT* project, tTRACK* track, int exclusive, int nonAutomated);
[[nodiscard]] NKRESULT Cmd_SetSolo(tPROJECT* project, tTRACK* track, int solo);
// Exclusive: among the tracks of the track's type only this one may end soloed.
[[nodiscard]] NKRESULT Cmd_ToggleSolo(tPROJECT* project, tTRACK* track, int exclusive);
[[nodiscard]] NKRESULT Cmd_SetTrackHidden(tPROJECT* project, tTRACK* track, int on);
[[nodiscard]] NKRESULT Cmd_SetTrackLocked(tPROJECT* project, tTRACK* track, int on);
