// The audio engine's singletons, the metronome and the services the model calls.
#pragma once

#include <windows.h>

#include "result.h"

NKRESULT AudioEngine_Init();
void AudioEngine_Shutdown();
int AudioEngine_IsInitialised();
NKRESULT Metronome_Rebuild(double tempo, int beats, double level, int a, int b, int c);

// The engine render thread's id; (DWORD)-1 while no engine runs (no engine yet).
DWORD AudioEngine_GetThreadId();
