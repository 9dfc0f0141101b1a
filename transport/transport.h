// The transport front end: start and stop of the playback engine, its settings and state queries.
#pragma once

#include <stdint.h>

#include "result.h"

// Starts the transport with its creation flags and the mixer's; the settings are read from g_Prefs.
NKRESULT Transport_Startup(uint32_t transportFlags, uint32_t mixerFlags);
// Saves the engine preferences, destroys the video engine and closes the transport.
void Transport_Shutdown();
int Transport_IsStarted();
void Transport_ApplyMidiPorts();
void Transport_ApplySyncSettings();

// True while playback, preview playback or preview monitoring runs. No transport yet: false.
bool Transport_IsAnyPlaying();
// True while the transport records. No transport yet: false.
bool Transport_IsRecording();
// True while record input monitoring is on. No transport yet: false.
bool Transport_IsRecMonitoring();

// Hands an application event to the external-control drivers. No external control yet: returns 0.
int32_t ExtCtl_Notify(int32_t code, uint32_t mask, uint32_t subCode, void* object, void* data);
