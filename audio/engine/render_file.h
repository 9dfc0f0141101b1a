// Offline render of a project's time range (or the whole project) through the mixer engine to a
// WAV file: the same tracks, buses and master the transport plays, rendered block by block.
#pragma once

#include <windows.h>

#include <stdint.h>

#include "result.h"

struct tPROJECT;

struct tAUDIORENDERREQUEST {
    int64_t tStart;          // 100-ns units
    int64_t tLength;         // below 0: to the end of the project's last audio event
    uint32_t nRate;
    uint16_t nChannels;      // 2, or 6 for a 5.1 master
    uint16_t wBits;          // 16 or 24 integer, 32 float
    int32_t nBlockFrames;    // 0: the render default
    const wchar_t* pszFile;
    int32_t nStrip;          // 0 the master mix; k >= 1 bus k's own output (two channels)
};

// Status bits of a render.
enum : uint32_t {
    AUDIORENDER_READFAILED = 0x1,   // some media could not be read: those events rendered as silence
};

// NK_S_OK; NK_S_FALSE when it finished but *status reports media that could not be read. The file
// is written under a temporary name and only takes its own name once complete.
NKRESULT AudioRender_ToWave(tPROJECT* project, const tAUDIORENDERREQUEST* request, uint32_t* status);
// The end of the project's last audio event (100-ns units).
int64_t AudioRender_GetProjectEnd(tPROJECT* project);
