// The track headers' services to the frame and the dispatcher, until the track headers are built.
#include "tracks/tracks.h"

#include "notbuilt.h"

void Automation_OnChangeFlags(uint32_t, uint32_t) {}
