/* Non-finite samples (not a number, or infinite) in float buffers: one such sample poisons every
   mix, filter and meter it reaches, so the engine looks at a plug-in's output and the reader at a
   float file's samples before anything else does. Block-wise: a clean block costs one pass of
   vector compares. Buffers need no alignment. */
#pragma once
#include "nkbase.h"

/* 1 when any of the float samples is not finite, else 0. */
NKAPI int32_t NKCALL NkAudio_HasNonFinite(const float* samples, int32_t count);
/* Sets every sample that is not finite to 0; the number set. */
NKAPI int32_t NKCALL NkAudio_ZeroNonFinite(float* samples, int32_t count);
/* The same for 64-bit samples, which count as not finite also where they lie beyond the 32-bit
   float's range (they would become infinite when the engine converts them). */
NKAPI int32_t NKCALL NkAudio_ZeroNonFinite64(double* samples, int32_t count);
