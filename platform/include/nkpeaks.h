/* Peaks: the minimum and maximum of each channel over short stretches of an audio stream, built
   once from the stream's samples and then answering queries for screen columns. */
#pragma once
#include "nkbase.h"

#ifdef __cplusplus

/* Where a peaks object reads its samples: interleaved 16-bit frames, from any thread. */
struct INkPeakSource : public IUnknown {
    /* 3 */ virtual HRESULT STDMETHODCALLTYPE GetFormat(int32_t* channels, int64_t* frames) = 0;
    /* 4: fewer than count frames (and S_FALSE) at the stream's end. */
    virtual HRESULT STDMETHODCALLTYPE Read(int64_t first, int16_t* frames, int32_t count, int32_t* read) = 0;
};

struct INkAudioPeaks : public IUnknown {
    /* 3: builds the peaks from the source (any thread, once); E_ABORT when cancelled. */
    virtual HRESULT STDMETHODCALLTYPE Build() = 0;
    /* 4: asks a running build to stop. */
    virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
    /* 5: S_OK when built, S_FALSE before. */
    virtual HRESULT STDMETHODCALLTYPE IsReady() = 0;
    /* 6: fills up to columns columns, each holding {minimum, maximum} per channel, over count
       frames from first; delivered is how many columns lie before the stream's end. With count
       equal to columns each column holds one frame. Only after the build. */
    virtual HRESULT STDMETHODCALLTYPE GetMinMax(int64_t first, int64_t count, int16_t* out, int32_t columns,
                                                int32_t* delivered) = 0;
    /* 7 */ virtual HRESULT STDMETHODCALLTYPE GetSource(INkPeakSource** source) = 0;
};

/* A peaks object over a source (held until the object goes); ratio is the frames of one peak
   (0 for the default, 256). */
NKAPI HRESULT NKCALL NkAudioPeak_CreateInstance(INkPeakSource* source, int32_t ratio, INkAudioPeaks** out);

#endif
