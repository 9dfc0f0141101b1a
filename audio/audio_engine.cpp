#include "audio/audio_engine.h"

// The metronome's sounds are made when it is built; until then a rebuild only needs the engine.
NKRESULT Metronome_Rebuild(double, int, double, int, int, int)
{
    return AudioEngine_IsInitialised() ? NK_S_OK : NK_E_UNEXPECTED;
}
