// The transport front end: start and stop of the playback engine and its settings.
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
