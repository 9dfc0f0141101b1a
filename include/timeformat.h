// The time-display format handed to the kernel's time-text functions; copied as one 40-byte block.
#pragma once

#include <stdint.h>

// Ruler formats (the kind field).
enum {
    TIMEFMT_SAMPLES = 0,        // sample count at the sample rate
    TIMEFMT_TIME = 1,           // hours, minutes, seconds, milliseconds
    TIMEFMT_SECONDS = 2,
    TIMEFMT_TIMEFRAMES = 3,     // hours, minutes, seconds, frames at the frame rate
    TIMEFMT_FRAMES = 4,         // absolute frames at the frame rate
    TIMEFMT_MEASURES = 5,       // measures, beats and ticks
    TIMEFMT_SMPTE_ND2997 = 6,   // SMPTE non-drop at 29.97 fps
    TIMEFMT_SMPTE_30 = 7,
    TIMEFMT_SMPTE_DF2997 = 8,   // SMPTE drop frame at 29.97 fps
    TIMEFMT_SMPTE_EBU = 9,      // 25 fps
    TIMEFMT_SMPTE_FILM = 10,    // 24 fps
    TIMEFMT_NANOTIME = 11,      // raw 100-ns units
    TIMEFMT_MICROSECONDS = 12,
    TIMEFMT_MEASURES_DEC = 13,  // measures and beats with the beat as a decimal
    TIMEFMT_BEATS = 14,         // total beats as a decimal
    TIMEFMT_FEET16 = 15,        // feet and frames, 16 mm film (40 frames a foot)
    TIMEFMT_FEET35 = 16,        // feet and frames, 35 mm film (16 frames a foot)
    TIMEFMT_CDTIME = 17,        // minutes, seconds and CD frames (75 a second)
    TIMEFMT_SMPTE_IVTC = 18,    // SMPTE film sync inverse telecine at 23.976 fps
    TIMEFMT_COUNT = 19,
};

typedef struct tTIMEFORMAT {
    int32_t nKind;            // TIMEFMT_*
    int32_t nSampleRate;      // samples per second
    double dFrameRate;        // frames per second
    double dTempo;            // beats per minute
    int64_t nOffset;          // ruler offset, 100-ns units: the text shows time - offset
    uint32_t nTimeSignature;  // beats per measure in the high 16 bits, note value in the low 16 (0x40004 is 4/4)
    int32_t nReserved;
} tTIMEFORMAT;

#ifdef __cplusplus
static_assert(sizeof(tTIMEFORMAT) == 40, "tTIMEFORMAT is a 40-byte block");
#endif
