// The input levels a track's meter shows: what the track played (its level source, kept by the
// audio engine while a meter uses the track) or, armed and stopped, its record input.
//
// Threading: user-interface thread; the level source is filled on the engine's thread and read
// under its own lock.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <stdint.h>

#include "result.h"

struct tTRACK;

// A track's levels over time, written by the engine as blocks play.
struct ITrackLevelSource : public IUnknown {
    // The peak (levels) and the peak hold (peaks) of the two channels at a time in 100-ns units;
    // S_FALSE and zeros when the time is not held.
    virtual HRESULT STDMETHODCALLTYPE GetLevels(int64_t time, float* levels, float* peaks) = 0;
};

// Audio tracks only, else 1. Not armed, monitoring its input (with input monitoring on) or while
// the transport plays without recording: the level source's levels at the time when a meter uses
// the track (a monitored track's live input among them), else zeros and 1. Armed and stopped or
// recording: the levels of its record input port, with the record channel applied (1 the left on
// both, 2 the right on both); zeros and 1 without that port.
NKRESULT Track_GetRecordLevels(tTRACK* track, int64_t time, float* levels, float* peaks);
