/* Time text: times (signed 64-bit counts of 100 ns) as text in a ruler format, and back.
   The text shows time - offset of the format unless NKTIME_DURATION says the time is a length
   (then measures and beats also count from 0 rather than from 1). Invalid rates in a format
   (zero, negative, not a number) are replaced by usable ones: 44,100 Hz, 30 fps, 120 BPM, 4/4. */
#pragma once
#include "nkbase.h"
#include "include/timeformat.h"

/* Room every time text fits in, terminator included. */
#define NKTIME_MAXCHARS 64

#define NKTIME_SHORT     0x1   /* clock formats leave out zero hours */
#define NKTIME_DURATION  0x2   /* a length: no offset, measures from zero */
#define NKTIME_RELATIVE  0x40000000  /* parsing: a leading + or - adds to or takes from the reference */

/* SMPTE types: the first field of a tNKHMSF. */
#define NKSMPTE_CLOCK    0   /* hours, minutes, seconds and frames of a clock at a given rate */
#define NKSMPTE_30       1
#define NKSMPTE_DF2997   2   /* drop frame */
#define NKSMPTE_EBU25    3
#define NKSMPTE_FILM24   4
#define NKSMPTE_ND2997   5
#define NKSMPTE_IVTC     6   /* 23.976 fps counted as 24 */

typedef struct tNKHMSF {
    int32_t nType;      /* NKSMPTE_*, set by the caller */
    int32_t nHours;
    uint8_t nMinutes;
    uint8_t nSeconds;
    uint16_t nFrames;
    int32_t bNegative;  /* the time was negative; the fields hold its magnitude */
} tNKHMSF;

typedef struct tNKMEASURES {
    int32_t nMeasure;       /* from 0 */
    int32_t nBeat;          /* from 0 */
    int32_t nTicksPerBeat;  /* NKTIME_TICKSPERBEAT */
    int32_t nTick;
} tNKMEASURES;

#define NKTIME_TICKSPERBEAT 960

/* Writes the text of time (at most NKTIME_MAXCHARS characters with the terminator) and returns its
   length. NkNanoTimeToTextEx is the same call with the flags named as a mode. */
NKAPI int NKCALL NkNanoTimeToText(wchar_t* buffer, const tTIMEFORMAT* format, int64_t time, uint32_t flags);
NKAPI int NKCALL NkNanoTimeToTextEx(wchar_t* buffer, const tTIMEFORMAT* format, int64_t time, uint32_t mode);
/* The bounded form. */
NKAPI int NKCALL NkNanoTimeToTextN(wchar_t* buffer, int capacity, const tTIMEFORMAT* format, int64_t time, uint32_t flags);

/* Splits a time: NKSMPTE_CLOCK at framesPerSecond (1000 gives milliseconds); the SMPTE types at
   their own rates (framesPerSecond is then not used). */
NKAPI void NKCALL NkNanoTimeToHMSF(int64_t time, tNKHMSF* fields, double framesPerSecond);
NKAPI void NKCALL NKSMPTE_NanoToSMPTE(int64_t time, tNKHMSF* fields);
/* The time of SMPTE (or clock) fields; for NKSMPTE_CLOCK at framesPerSecond. */
NKAPI int64_t NKCALL NKSMPTE_SMPTEToNanos(const tNKHMSF* fields, double framesPerSecond);
/* Reads a timecode "hh:mm:ss:ff" (any of ":;.," between the parts, blanks skipped first) into
   fields of the SMPTE type already in fields->nType. 0 with *end after the text read; 0x80070057
   (fields untouched, *end = text) when no timecode is there or a part is out of range (minutes
   and seconds below 60, frames below the type's frames per second). */
NKAPI int32_t NKCALL NKSMPTE_TextToSMPTE(const wchar_t* text, tNKHMSF* fields, const wchar_t** end);
/* The timecode of a count of frames of the SMPTE type in fields->nType (drop-frame numbering for
   NKSMPTE_DF2997). */
NKAPI void NKCALL NKSMPTE_FrameCountToSMPTE(int64_t frames, tNKHMSF* fields);
/* Splits a time into measures, beats and ticks by the format's tempo and time signature. */
NKAPI void NKCALL NkNanoTimeToMeasures(int64_t time, const tTIMEFORMAT* format, tNKMEASURES* measures);

/* Parses a time text of the format at text (blanks skipped). 0 with *time set and *end after the
   text read, or 0x80070057 when nothing there reads as a time (*time untouched, *end = text). */
NKAPI int32_t NKCALL NkTextToNanoTimeToken(const wchar_t* text, const tTIMEFORMAT* format, int64_t* time,
                                           const wchar_t** end);
/* The same with flags (NKTIME_DURATION, NKTIME_RELATIVE) and the reference that a relative text
   is added to. */
NKAPI int32_t NKCALL NkTextToNanoTimeTokenEx(const wchar_t* text, const tTIMEFORMAT* format, int64_t reference,
                                             uint32_t flags, int64_t* time, const wchar_t** end);
