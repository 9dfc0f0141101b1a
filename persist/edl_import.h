// Reading edit decision lists into a project: the project's own EDL text (what Edl_Export writes)
// and the CMX-style lists of tape-editing systems. Either import replaces every event of the project
// (locked events stay) in one undo step, "Import EDL File", and builds its events with one builder.
// A line that cannot be read, or whose event cannot be made, is named in the error details and
// skipped; the lines around it are still imported.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <string>

#include "include/project.h"
#include "persist/edl_export.h"
#include "result.h"

// A line could not be read (its detail names it).
#define NK_E_EDLLINE ((NKRESULT)0x8004E00B)
// Some lines were not imported (the details name them).
#define NK_S_EDLLINES ((NKRESULT)0x0004E000)

// The dialects of CMX-style lists (the open list's kinds of them).
enum : int32_t {
    CMXEDL_PREMIERE = 11,      // CMX 3600 as Premiere 5.0 writes it
    CMXEDL_AVID = 12,          // CMX 3600 as Avid and Final Cut write it
    CMXEDL_KWT_PREMIERE = 13,  // KWT 4530 as Premiere 5.0 writes it
    CMXEDL_KWT = 14,           // KWT 4530
};

// The event one line of a list asks for.
struct tEDLRECORD {
    int32_t  nTrack;            // among the project's tracks of the type, in list order (below)
    int32_t  nType;             // TRACKTYPE_AUDIO or TRACKTYPE_VIDEO
    wchar_t  szReel[32];        // CMX: the reel; "BL" is black and gets no media
    wchar_t  szFile[MAX_PATH];  // the media path (relative to the list's folder when not full)
    wchar_t  szTransition[32];
    wchar_t  szEffect[32];
    int64_t  tStart;            // on the timeline, 100 ns
    int64_t  tLength;
    int64_t  tOffset;           // the take's offset into the media
    int64_t  tSourceLength;     // the take's length
    int64_t  tFadeIn;
    int64_t  tFadeOut;
    float    fSustainGain;
    double   dRate;
    uint32_t dwFlags;           // EVF_LOCK, EVF_NORMALIZE, EVF_LOOP
    int32_t  nStream;           // the take's stream among the media's streams of the type
    int32_t  nCurveIn, nCurveOut, nCurveInR, nCurveOutR;   // 0: the type's default
    int32_t  nColor;
    int32_t  nStretch;          // audio: stretch method (bits 2-3 of the audio flags)
    double   dPitch;            // audio: semitones
    int32_t  bLockPitch;
    int32_t  bTransition;       // the fade record's transition flag (CMX edits)
    int32_t  nLine;             // the list's line it came from, from 1
    int32_t  nEntry;            // CMX: the edit entry it came from
};

// A record with the values a CMX edit starts from (no fades, unit gain and rate, linear curves).
void Edl_InitRecord(tEDLRECORD* record);

// Video track numbers: 0 is the Video Ruler track (whose events the export writes as video track 0),
// n the n-th video track; audio track n is the (n + 1)-th audio track. Tracks that are missing are
// added at the end.
#define EDL_MAX_TRACKNUMBER 1000

// UTF-16 when any byte from the second up to the third-last is 0.
bool Edl_SniffUnicode(const uint8_t* bytes, size_t count);

// One field from p (separators ";" and white space, a run of them counting as one; a field in
// double quotes keeps its separators, "" inside it stands for one quote). False when none is left.
bool Edl_ParseField(const wchar_t** p, std::wstring* field);

// Reads the file (at path, for the transaction's name and the folder relative media are looked
// for in) into the project. NK_S_OK; 1 for an empty file (nothing changed); 0x4E000 when some lines
// were not imported (each is named in the error details with 0x8004E00B); 0x8004E00C when cancelled
// (what was read stays, in the committed step); 0x8007000E when the file cannot be mapped. Takes the
// project lock exclusively for the whole import.
[[nodiscard]] NKRESULT Edl_Import(HANDLE file, const wchar_t* path, tPROJECT* project, const tEDLPROGRESS* progress);
// The same for a CMX-style list of the dialect (CMXEDL_*); another kind fails every line.
[[nodiscard]] NKRESULT CmxEdl_Import(HANDLE file, const wchar_t* path, tPROJECT* project, int32_t dialect,
                                     const tEDLPROGRESS* progress);
