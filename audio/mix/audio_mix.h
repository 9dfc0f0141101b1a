// The mix kernels: stereo float blocks times gains, a 2 x 2 pan matrix or an envelope ramp, copied
// or added into a destination; and the envelope point searches the renderers use. Blocks are
// interleaved left, right float frames; counts are frames. The destination may be the source itself
// (same start), no other overlap. The kernels keep no state and take no lock.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <stdint.h>

#include "include/envelope.h"

// Left to left, right to right, left into right, right into left: (L, R) becomes
// (LL L + RL R, LR L + RR R).
struct tPANMATRIX {
    float fLL;
    float fRR;
    float fLR;
    float fRL;
};

// One envelope segment seen from the frame being mixed.
struct tRAMPSEG {
    int32_t  nCurve;       // ENVCURVE_* of the segment's first point
    uint32_t dwUser;       // the caller's; the kernels do not read it
    float    fStart;       // value at the segment's first frame
    float    fEnd;         // value at its last frame
    float    fPanStart;    // pan ramps only
    float    fPanEnd;
    int64_t  nOffset;      // frames from the segment's first frame to the frame mixed (negative before it)
    int32_t  nLength;      // frames to the next point; below 1 counts as 1
    double   dScale;       // the caller's (1.0); not read by the kernels
    int64_t  nUserPos;     // the caller's; not read by the kernels
};

// A ramp at one frame: the value and its forward differences. Each frame: v += d1, d1 += d2, d2 += d3.
struct tRAMPSTATE {
    double v;
    double d1;
    double d2;
    double d3;
};

// dst = g src per channel (added to dst when add is nonzero). The entry takes the vector path when
// the processor has it; the scalar form is the reference the vector path agrees with.
void AudioMix_ApplyGains(float* dst, const float* src, int32_t frames, float gainL, float gainR, int add);
void AudioMix_ApplyGainsScalar(float* dst, const float* src, int32_t frames, float gainL, float gainR, int add);
void AudioMix_ApplyPanMatrix(float* dst, const float* src, int32_t frames, const tPANMATRIX* matrix, int add);
void AudioMix_ApplyPanMatrixScalar(float* dst, const float* src, int32_t frames, const tPANMATRIX* matrix, int add);

// 0 for a gain of exactly 1, the floor for exactly 0, else 20 log10(gain).
double AudioMix_GainToDb(double gain, double floor);
// 1 for exactly 0 dB, 0 at or below the floor, else 10^(dB / 20).
double AudioMix_DbToGain(double db, double floor);

// The ramp of a segment at its offset.
void RampSeg_GetDifferences(const tRAMPSEG* seg, tRAMPSTATE* ramp);
// dst = g(k) src, g(k) the segment's ramp from its offset; one scaled channel takes ratio g(k) too.
void AudioMix_RampGains(const tRAMPSEG* seg, const float* src, float* dst, int32_t frames, int add);
void AudioMix_RampGainsLeftScaled(const tRAMPSEG* seg, const float* src, float* dst, int32_t frames, double ratio,
                                  int add);
void AudioMix_RampGainsRightScaled(const tRAMPSEG* seg, const float* src, float* dst, int32_t frames, double ratio,
                                   int add);

// Mixes src into dst by the gains and the envelope from frame position pos (play rate of format).
// Ramped: stops at the end of the segment under pos and answers the frames done (at least 1 when
// count is). One-value: the envelope's value at pos for the whole count. Holds the envelope's
// critical section throughout.
int32_t AudioMix_VolumeEnvelope(const WAVEFORMATEX* format, float* dst, const float* src, int64_t pos, int32_t count,
                                float gainL, float gainR, tENVELOPE* envelope, int oneValue, int add);

// The last point whose frame position is at or before pos (0 when pos lies before every point).
// With no points it answers the count, 0: an index that names no point.
extern "C" __declspec(dllexport) uint32_t FindEnvelopePoint(const tNKENVELOPE_PT* points, uint32_t count, int32_t rate,
                                                            int64_t pos);
// The same index by a walk of the published list; true when no point follows it (also for an
// empty list, whose index is 0 and names no point).
bool AudioMix_FindEnvelopeSegment(tENVELOPE* envelope, int64_t pos, uint32_t rate, uint32_t* index);

// Step envelopes (mute): 3 when the value at pos is exactly 0, else 1; *run the frames (at most
// limit) before the value changes. The other two outputs are set to 0. No points: 1, the limit.
#define ENVRUN_ON  1
#define ENVRUN_OFF 3
int32_t Envelope_GetConstantRun(tENVELOPE* envelope, const WAVEFORMATEX* format, int64_t pos, int32_t limit,
                                int32_t* run, int32_t* reserved1, int32_t* reserved2);
