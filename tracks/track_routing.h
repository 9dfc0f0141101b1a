// Where an audio track's output goes, chosen from its header's output button.
//
// User-interface thread only.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

struct tTRACKVIEW;
struct tTRACK;

// The output-bus menu's commands: 0 the master, n the bus n - 1.
enum : UINT { ID_TRACK_OUTPUT_FIRST = 40512, ID_TRACK_OUTPUT_LAST = 40767 };

// Sets a track's output (0 the master, n bus n - 1) inside the caller's edit; in a 5.1 project a
// track newly routed to or from the master brings the surround pan envelopes up to date.
void     TrackList_SetOutputBus(tTRACKVIEW* view, tTRACK* track, int32_t bus);
// An output command for the track and, when it is selected, every selected audio track, as one
// step "Track Bus Assignment Change". NK_S_FALSE when no output changed.
NKRESULT TrackList_OutputBusCommand(tTRACKVIEW* view, tTRACK* track, UINT command);
// The output button's menu (the master and every bus, the track's own checked) under the button,
// the button held down while it is open; a 5.1 project without buses has nothing to choose.
NKRESULT TrackList_RunOutputMenu(tTRACKVIEW* view, tTRACK* track);
