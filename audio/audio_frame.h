// Services of the audio engine that the shell's dispatcher calls.
#pragma once

#include "result.h"

NKRESULT Metronome_Enable(int on);
