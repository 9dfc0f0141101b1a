/* The processor test the audio kernels ask before each call. */
#pragma once
#include "nkbase.h"

/* Feature bits of NkGetCPUSupport. */
#define NKCPU_MMX  0x10
#define NKCPU_SSE  0x20 /* 128-bit single-precision vectors */
#define NKCPU_SSE2 0x40
#define NKCPU_AVX  0x80 /* 256-bit single-precision vectors, with the system saving their state */

/* The processor's features (NKCPU_*) under the current mask. The argument is reserved: pass 0. */
NKAPI uint32_t NKCALL NkGetCPUSupport(int reserved);
/* Hides features from every later NkGetCPUSupport (all bits set: nothing hidden); answers the mask
   it replaced. Lets the tests and timing programs run the scalar paths on a vector processor. */
NKAPI uint32_t NKCALL NkSetCPUSupportMask(uint32_t mask);
