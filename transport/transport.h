// Transport state queries and external-control notices the model calls.
#pragma once

#include <stdint.h>

// True while playback, preview playback or preview monitoring runs. No transport yet: false.
bool Transport_IsAnyPlaying();
// True while the transport records. No transport yet: false.
bool Transport_IsRecording();
// True while record input monitoring is on. No transport yet: false.
bool Transport_IsRecMonitoring();

// Hands an application event to the external-control drivers. No external control yet: returns 0.
int32_t ExtCtl_Notify(int32_t code, uint32_t mask, uint32_t subCode, void* object, void* data);
