// Pan laws, the ramped stereo pan, the surround pan envelope and its matrix ramps. A pan law turns
// a strip's two gains and its position into the four gains of a tPANMATRIX for one pair of output
// channels; the ramps move that matrix inside a block without evaluating the law per frame.
#pragma once

#include "audio/mix/audio_mix.h"

// Pan models, as the Pan Models menu lists them.
enum EPANTYPE : int32_t {
    PANTYPE_ADDCHANNELS   = 0,    // "Add Channels (0 dB Center)"
    PANTYPE_CONSTANTPOWER = 1,    // "Constant Power"
    PANTYPE_BALANCE0      = 2,    // "Balance (0 dB Center)"
    PANTYPE_BALANCE3      = 3,    // "Balance (-3 dB Center)"
    PANTYPE_BALANCE6      = 4,    // "Balance (-6 dB Center)"
    PANTYPE_FILM          = 5,    // "Film"
};

// Speaker enable bits and output channel groups, in the bit layout of the Windows channel mask.
enum : uint32_t {
    PANSPK_FRONTLEFT  = 0x1,
    PANSPK_FRONTRIGHT = 0x2,
    PANSPK_CENTRE     = 0x4,
    PANSPK_LFE        = 0x8,
    PANSPK_REARLEFT   = 0x10,
    PANSPK_REARRIGHT  = 0x20,
    PANSPK_ALL        = 0x3F,
    PANGROUP_STEREO   = 0x0,
    PANGROUP_FRONT    = 0x3,
    PANGROUP_CENTRE   = 0xC,     // first output the centre, second the LFE
    PANGROUP_REAR     = 0x30,
};

struct tPANINPUT {
    float    fGainL;     // linear
    float    fGainR;
    float    fPan;       // -1 full left, 0 centre, +1 full right
    float    fDepth;     // -1 full rear, +1 full front; surround only
    float    fCentre;    // share of a front image sent to the centre speaker (tracks up to 4)
    float    fUnused;    // passed through; no law reads it
    uint32_t dwSpeakers; // PANSPK_*; surround only
};

// Fills *out by the law of type for the group mask; returns 0. An unknown type, or a mask that
// selects no group, leaves *out as it was.
int32_t PanLaw_Compute(const tPANINPUT* in, tPANMATRIX* out, int32_t type, uint32_t mask);
int32_t PanLaw_AddChannels(const tPANINPUT* in, tPANMATRIX* out, uint32_t mask);
int32_t PanLaw_ConstantPower(const tPANINPUT* in, tPANMATRIX* out, uint32_t mask);
int32_t PanLaw_Balance(const tPANINPUT* in, tPANMATRIX* out, uint32_t mask, double centreDb);
int32_t PanLaw_Film(const tPANINPUT* in, tPANMATRIX* out, uint32_t mask);

// Contour searches of the surround panner: the pan (depth) at which the level ratio is ratioDb.
int32_t PanLaw_FindPanForRatio(int32_t type, double ratioDb, float centre, float* pan);
int32_t PanLaw_FindDepthForRatio(int32_t type, double ratioDb, float centre, float* depth);
// No centre contour exists: always E_FAIL.
int32_t PanLaw_FindCentreForRatio(int32_t type, double ratioDb, float pan, float depth, float* centre);

// Ramped stereo pan over one pan segment. Both segments carry the pan at their ends (fPanStart,
// fPanEnd), the curve, offset and length; this fills their values. sideLeft: the pan at the first
// frame is left of centre.
void AudioMix_RampPan(tRAMPSEG* a, tRAMPSEG* b, const float* src, float* dst, int32_t frames, float gainL, float gainR,
                      int oneValue, int add, int sideLeft, int32_t type);
// out L = fixed L + B(k) R, out R = A(k) R.
void AudioMix_RampAddChannelsLeft(const tRAMPSEG* a, const tRAMPSEG* b, const float* src, float* dst, int32_t frames,
                                  double fixed, int add);
// out L = A(k) L, out R = fixed R + B(k) L.
void AudioMix_RampAddChannelsRight(const tRAMPSEG* a, const tRAMPSEG* b, const float* src, float* dst, int32_t frames,
                                   double fixed, int add);
void AudioMix_RampBalance(tRAMPSEG* a, tRAMPSEG* b, const float* src, float* dst, int32_t frames, float gainL,
                          float gainR, int oneValue, int add, double centreDb);
void AudioMix_RampConstantPower(tRAMPSEG* a, float gainL, float gainR, const float* src, float* dst, int32_t frames,
                                int oneValue, int add);

// Mixes src into dst with the gains and the pan (static pan minus the envelope's value) from frame
// position pos. Ramped: stops at the end of the pan segment, or where a linear segment crosses the
// centre, and answers the frames done. Holds the envelope's critical section throughout.
int32_t AudioMix_PanEnvelope(const WAVEFORMATEX* format, float* dst, const float* src, int64_t pos, int32_t count,
                             float gainL, float gainR, float pan, tENVELOPE* envelope, int oneValue, int add,
                             int32_t type);

// The surround position at time (100-ns units) from the pan envelope and the envelopes of kinds 96,
// 97 and 101, in that order: x the left/right position, y front/back (both clamped to [-1, 1]), v
// the fourth envelope's value. Any output may be null. E_UNEXPECTED when an envelope is missing.
int32_t SurroundPan_Evaluate(tENVELOPE* const envelopes[4], float* x, float* y, float* third, float* v, int64_t time);

// One entry of a matrix ramp: order 1 constant .. 4 cubic; the value and its forward differences.
struct tRAMPCOMPONENT {
    int32_t nOrder;
    double  dValue;
    double  dFirst;
    double  dSecond;
    double  dThird;
};

// Presence bits of the matrix entries.
enum : uint32_t {
    MATRIXRAMP_LL = 0x1,
    MATRIXRAMP_RR = 0x2,
    MATRIXRAMP_LR = 0x4,
    MATRIXRAMP_RL = 0x8,
};

// A polynomial c0 + c1 x + c2 x^2 + c3 x^3 over the frame offset; kind 0 constant, 1 linear,
// 2 quadratic, other cubic.
struct tRAMPPOLY {
    int32_t nKind;
    double  c[4];
};

struct tMATRIXFIT {
    uint32_t  dwMask;       // MATRIXRAMP_*: entries not constant 0
    tRAMPPOLY entry[4];     // tPANMATRIX order
};

struct tMATRIXRAMP {
    uint32_t       dwMask;
    tRAMPCOMPONENT entry[4];
};

struct tMATRIXSAMPLE {
    int64_t    nOffset;     // frames from the stretch's first frame
    tPANMATRIX matrix;
};

// Quadratic through three samples per entry.
void MatrixRamp_Fit(const tMATRIXSAMPLE samples[3], tMATRIXFIT* fit);
void RampComponent_FromPolynomial(const tRAMPPOLY* poly, tRAMPCOMPONENT* out);
void AudioMix_ApplyMatrixRamp(const tMATRIXFIT* fit, const float* src, float* dst, int32_t frames, int add);

// Mixes src into dst through the surround pan of the four envelopes (offset by the static pan and
// depth, the centre amount scaled) for one output group. Ramped: stops at the next point of the
// envelopes the group's law reads and answers the frames done; a mask that selects no group mixes
// nothing and answers count.
int32_t AudioMix_SurroundPanEnvelope(const WAVEFORMATEX* format, float* dst, const float* src, int64_t pos,
                                     int64_t unused, int32_t count, float gain, float pan, float depth, float centre,
                                     tENVELOPE* const envelopes[4], int oneValue, int add, int32_t type,
                                     uint32_t speakers, uint32_t mask);
