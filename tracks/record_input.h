// What an audio track records and hears of its input: the input-monitor mode (off, on, or auto:
// only while recording) and the channels it records, set from the record-input button's menu of
// its header, each as one undo step.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

struct tPROJECT;
struct tTRACK;

// Commands of the record-input menu.
enum : UINT {
    // With two or more inputs: the default input's stereo item and its two channels, and each
    // port p's stereo item (first + p) and channels (first + 2p, left, and first + 2p + 1).
    ID_RECINPUT_PORTSTEREO_FIRST = 40768,
    ID_RECINPUT_PORTSTEREO_LAST = 41019,
    ID_RECINPUT_DEFAULTSTEREO = 41020,
    ID_RECINPUT_PORTMONO_FIRST = 43600,
    ID_RECINPUT_PORTMONO_LAST = 43855,
    ID_RECINPUT_DEFAULTLEFT = 43856,
    ID_RECINPUT_DEFAULTRIGHT = 43857,
    ID_RECINPUT_STEREO = 41022,
    ID_RECINPUT_LEFT = 41023,
    ID_RECINPUT_RIGHT = 41024,
    ID_INPUTMONITOR_OFF = 44630,
    ID_INPUTMONITOR_ON = 44631,
    ID_INPUTMONITOR_AUTO = 44632,
};

// Input-monitor modes.
enum : int32_t { INPUTMONITOR_OFF = 0, INPUTMONITOR_ON = 1, INPUTMONITOR_AUTO = 2 };

// The track's mode; 0 for a track that is not audio or while "Enable Record Input Monitoring" is off.
int32_t  Track_GetInputMonitorMode(const tTRACK* track);
// Sets the mode (0 to 2) without an undo step; the monitoring that runs hears it at once.
NKRESULT Track_SetInputMonitorMode(tTRACK* track, int32_t mode);
// The mode as the user's edit "Input Monitor Mode Change", on the track and, when asked and the
// track is selected, on every other selected audio track. NK_S_FALSE when nothing changed.
[[nodiscard]] NKRESULT Cmd_SetInputMonitorMode(tPROJECT* project, tTRACK* track, int32_t mode, int alsoSelected);
// The channels the track records (0 both, 1 left, 2 right) as "Track Record Input Change"; an armed
// track is armed again for the new input. NK_S_FALSE when nothing changed.
NKRESULT Track_SetRecordChannels(tPROJECT* project, tTRACK* track, int32_t channelMode);
// The input port (-1 the default record port) and the channels, as one such edit.
NKRESULT Track_SetRecordInput(tPROJECT* project, tTRACK* track, int32_t port, int32_t channelMode);

// The menu of the record-input button, checked for the track (the caller destroys it): with fewer
// than two inputs the channels, else "Stereo" and "Mono" popups listing the default input and
// every input port of the track's project.
HMENU    TrackList_BuildRecordInputMenu(const tTRACK* track);
// Runs a command of that menu; false for another id.
bool     TrackList_RecordInputCommand(tPROJECT* project, tTRACK* track, UINT id);
