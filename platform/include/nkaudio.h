/* Audio routines of the kernel library: sample types and conversions, silence and mixing, channel
   operations, reversal and the band-limited resampler. Buffers are interleaved frames described by a
   WAVEFORMATEX (PCM 8/16/24/32-bit or float 32/64-bit); counts are frames unless named samples. */
#pragma once
#include "nkbase.h"

#include <mmreg.h>

/* Sample types (NkAudio_GetSampleType). */
#define NKSAMPLE_NONE 0
#define NKSAMPLE_U8   1
#define NKSAMPLE_I16  2
#define NKSAMPLE_I24  3
#define NKSAMPLE_I32  4
#define NKSAMPLE_F32  5
#define NKSAMPLE_F64  6

/* The sample type of a format; NKSAMPLE_NONE for compressed or unknown formats (an extensible
   format counts by its sub-format). */
NKAPI int32_t NKCALL NkAudio_GetSampleType(const WAVEFORMATEX* format);
/* Bytes of one sample of a type; 0 for NKSAMPLE_NONE. */
NKAPI int32_t NKCALL NkAudio_GetSampleBytes(int32_t type);

/* Copies samples from one type to another, scaled by gain (1.0: integer to integer of the same
   type is bit-exact). Integer destinations saturate. Source and destination may be the same
   buffer when the destination's samples are not wider than the source's. */
typedef void(NKCALL* PFNNKAUDIOCOPY)(void* destination, const void* source, int32_t samples, float gain);
/* The copy function for a pair of types; null when either type is NKSAMPLE_NONE. */
NKAPI PFNNKAUDIOCOPY NKCALL NkAudio_GetCopyFunction2(int32_t destinationType, int32_t sourceType);

/* Fills frames with silence (0x80 for 8-bit PCM, zero otherwise). */
NKAPI void NKCALL NkAudio_Silence(const WAVEFORMATEX* format, void* buffer, int32_t frames);
/* destination[i] += source[i] x gain over float samples. */
NKAPI void NKCALL NkAudio_MixFloat(float* destination, const float* source, int32_t samples, float gain);

/* Writes the source's frames in reverse order, converted to the destination's type and scaled
   by gain. Both formats have the same channel count; destination may be the source (in place).
   E_INVALIDARG for unsuitable formats. */
NKAPI HRESULT NKCALL NkAudio_Reverse(const WAVEFORMATEX* destinationFormat, void* destination,
                                     const WAVEFORMATEX* sourceFormat, const void* source, int32_t frames, float gain);

/* Channel operations in place on a buffer of the format; channel numbers count from 0 and a
   channel that does not exist makes the call do nothing (E_INVALIDARG). */
NKAPI HRESULT NKCALL NkAudio_CopyChannelToChannel(const WAVEFORMATEX* format, void* buffer, int32_t frames,
                                                  int32_t from, int32_t to);
NKAPI HRESULT NKCALL NkAudio_MuteChannel(const WAVEFORMATEX* format, void* buffer, int32_t frames, int32_t channel);
/* Every channel becomes the average of all channels. */
NKAPI HRESULT NKCALL NkAudio_MonoChannel(const WAVEFORMATEX* format, void* buffer, int32_t frames);
NKAPI HRESULT NKCALL NkAudio_SwapStereoChannels(const WAVEFORMATEX* format, void* buffer, int32_t frames);

/* Channel operations from a source buffer into a destination buffer of the same format. */
NKAPI HRESULT NKCALL NkAudio_CopyChannelToAll(const WAVEFORMATEX* format, void* destination, const void* source,
                                              int32_t frames, int32_t channel);
NKAPI HRESULT NKCALL NkAudio_CopySwapStereoChannels(const WAVEFORMATEX* format, void* destination,
                                                    const void* source, int32_t frames);

/* Channel changes between formats of the same sample type and rate. The destination may be the
   source buffer (in place) for all three. */
/* One source channel into a mono destination. */
NKAPI HRESULT NKCALL NkAudio_ExtractChannel(const WAVEFORMATEX* destinationFormat, void* destination,
                                            const WAVEFORMATEX* sourceFormat, const void* source, int32_t frames,
                                            int32_t channel);
/* The average of all source channels on every destination channel. */
NKAPI HRESULT NKCALL NkAudio_ChannelChangeAvg(const WAVEFORMATEX* destinationFormat, void* destination,
                                              const WAVEFORMATEX* sourceFormat, const void* source, int32_t frames);
/* One source channel on every destination channel (a mono source spread to more channels). */
NKAPI HRESULT NKCALL NkAudio_CopyChannelToMultiMono(const WAVEFORMATEX* destinationFormat, void* destination,
                                                    const WAVEFORMATEX* sourceFormat, const void* source,
                                                    int32_t frames, int32_t channel);

/* The resampler: a windowed-sinc filter of 2 x delay taps per output frame (widened by the factor
   when it lowers the rate), exact phases for ratios of small whole numbers, interpolated ones else.
   Factor = output rate / input rate. Modes: */
#define NKRESAMPLE_FAST 0x01 /* short filter: previews */
#define NKRESAMPLE_GOOD 0x11
#define NKRESAMPLE_BEST 0x44 /* long filter, narrow transition band */

typedef struct tNKRESAMPLER* HNKRESAMPLE;

/* Only float samples (NKSAMPLE_F32) are resampled; E_NOTIMPL for other types, E_INVALIDARG for a
   factor outside 1/64..64 or no channels. */
NKAPI HRESULT NKCALL NkAudio_Resample2OpenEx(HNKRESAMPLE* handle, int32_t sampleType, int32_t channels,
                                             double factor, uint32_t mode);
/* Back to the state after opening (with new parameters); the history is cleared when clear is set. */
NKAPI HRESULT NKCALL NkAudio_Resample2ResetEx(HNKRESAMPLE handle, int32_t sampleType, int32_t channels,
                                              double factor, uint32_t mode, int32_t clear);
/* Input frames the next output frames need beyond what the resampler holds. After a reset the
   first output frame is centred on input frame "delay" (the input is expected to begin "delay"
   frames before the point the output starts at), so 2 x delay frames fill the history first. */
NKAPI int32_t NKCALL NkAudio_Resample2GetSrcFromDst(HNKRESAMPLE handle, int32_t outputFrames);
NKAPI int32_t NKCALL NkAudio_Resample2GetDelay(HNKRESAMPLE handle);
/* Output frames after which an exact ratio's phase is back at zero (L of L/M): a resampler reset
   and primed at such a frame produces what one that ran on to it produces. 0 for interpolated phases. */
NKAPI int32_t NKCALL NkAudio_Resample2GetPeriod(HNKRESAMPLE handle);
/* Takes all input frames into its history and produces as many output frames as it can, at most
   outputFrames. input may be null when inputFrames is 0; output may be null when outputFrames is 0. */
NKAPI HRESULT NKCALL NkAudio_Resample2Process(HNKRESAMPLE handle, void* output, int32_t outputFrames,
                                              int32_t* produced, const void* input, int32_t inputFrames,
                                              int32_t* consumed);
NKAPI void NKCALL NkAudio_Resample2Close(HNKRESAMPLE handle);

/* A second-order low-pass filter (two poles, two zeros) on interleaved float frames, one state per
   channel (at most 8). Cutoff in Hz at the rate; q 0.7071 is the flattest passband. */
typedef struct tNKIIR {
    double b0, b1, b2, a1, a2;
    double z1[8], z2[8];
    int32_t channels;
} tNKIIR;

/* E_INVALIDARG for a cutoff not inside (0, rate / 2), a q not above 0 or channels outside 1..8. */
NKAPI HRESULT NKCALL NkAudio_IIRLowPassInit(tNKIIR* filter, int32_t channels, double cutoff, double rate, double q);
NKAPI void NKCALL NkAudio_IIRReset(tNKIIR* filter);
/* Filters frames in place; the state carries over to the next call. */
NKAPI void NKCALL NkAudio_IIRProcess(tNKIIR* filter, float* frames, int32_t count);

#ifdef __cplusplus
/* The filter as an object. */
class CNkIIR {
public:
    HRESULT SetLowPass(int32_t channels, double cutoff, double rate, double q = 0.70710678118654752)
    {
        return NkAudio_IIRLowPassInit(&m_state, channels, cutoff, rate, q);
    }
    void Reset() { NkAudio_IIRReset(&m_state); }
    void Process(float* frames, int32_t count) { NkAudio_IIRProcess(&m_state, frames, count); }

private:
    tNKIIR m_state = {};
};
#endif
