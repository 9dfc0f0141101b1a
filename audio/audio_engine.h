// The audio engine's singletons and the metronome.
#pragma once

#include "result.h"

NKRESULT AudioEngine_Init();
void AudioEngine_Shutdown();
int AudioEngine_IsInitialised();
NKRESULT Metronome_Rebuild(double tempo, int beats, double level, int a, int b, int c);
