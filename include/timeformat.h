// The time-display format handed to the kernel library's time-text functions (40 bytes).
#pragma once

#include <stdint.h>

struct tTIMEFORMAT {
    int32_t  nFormat;        // ruler format, 0 to 18
    int32_t  nSampleRate;
    double   dFrameRate;
    double   dTempo;         // beats per minute
    int64_t  nOffset;        // ruler offset, 100-ns units
    uint32_t dwSignature;    // beats in the high 16 bits, note value in the low 16 bits (4/4: 0x40004)
    uint32_t dwExtra;
};
static_assert(sizeof(tTIMEFORMAT) == 40, "the time format record is 40 bytes");
