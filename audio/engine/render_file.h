// Offline render of a project's time range (or the whole project) through the mixer engine to a
// WAV file: the same tracks, buses and master the transport plays, rendered block by block.
#pragma once

#include <string>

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
    uint32_t dwFlags;        // AUDIORENDERF_*
};

// Flags of a render source: the caller's low bits, and what the rendering preferences add.
enum : uint32_t {
    AUDIORENDERF_STEREO = 0x3,
    AUDIORENDERF_THREADED = 0x20000000,       // "Use Threaded Rendering Mixer"
    AUDIORENDERF_HIGHPRIORITY = 0x40000000,   // "Use High Priority Rendering Thread": the render runs above normal
};

// Status bits of a render.
enum : uint32_t {
    AUDIORENDER_READFAILED = 0x1,   // some media could not be read: those events rendered as silence
};

// The render source of a strip (-1 the master mix, else the bus's number) for [start, start + length),
// the flags of the rendering preferences added to the caller's; rate, channels, bits and file stay
// the caller's to fill.
[[nodiscard]] NKRESULT ProjectAudio_CreateRenderSource(tPROJECT* project, tAUDIORENDERREQUEST* source, int32_t strip,
                                                       uint32_t flags, int64_t start, int64_t length);
// NK_S_OK; NK_S_FALSE when it finished but *status reports media that could not be read;
// NK_E_ENGINEBUSY while playback or another render holds the engine. The file is written under a
// temporary name and only takes its own name once complete.
NKRESULT AudioRender_ToWave(tPROJECT* project, const tAUDIORENDERREQUEST* request, uint32_t* status);
// Where the file lies while it is made: a 44-byte WAV header, then the samples as they are mixed
// (the header's sizes are written at the end); it may be read meanwhile.
std::wstring AudioRender_PartialName(const wchar_t* file);
// The end of the project's last audio event (100-ns units).
int64_t AudioRender_GetProjectEnd(tPROJECT* project);

// An offline render set up over one or more renders of the project: the bus mask has bit (2 << i)
// for the bus at 0-based position i, -1 all buses and the master. A selected bus that feeds a bus
// (or the master) goes straight to output port 0 for the time of the render, so its own output is
// rendered without it reaching the bus it fed; the end gives every such bus its routing back.
// One render is set up at a time: a second begin answers NK_E_UNEXPECTED. flags are kept for the render and not otherwise read.
NKRESULT ProjectAudio_BeginRender(tPROJECT* project, uint32_t flags, int64_t start, int64_t length,
                                  int32_t busMask);
// NK_S_OK when it ended the render begun for the project; NK_S_FALSE (nothing done) without one.
NKRESULT ProjectAudio_EndRender(tPROJECT* project, int32_t busMask);
// 1 while a render is set up for the project.
int      ProjectAudio_IsRendering(const tPROJECT* project);
