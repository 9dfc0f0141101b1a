// The audio engine's services to the dispatcher, until the engine is built.
#include "audio/audio_frame.h"

#include "notbuilt.h"

NKRESULT Metronome_Enable(int) { return Service_NotBuilt(); }
