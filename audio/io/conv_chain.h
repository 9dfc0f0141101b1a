// The stream conversion chain: one source (a media stream through the reader) turned into the
// engine's format and rate for a speed, direction and channel mode, as a list of stages each
// pulling frames from the one below it.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <stdint.h>

#include "result.h"

struct tMEDIASTREAM;
struct tAUDIOEVENTPROPS;

// Channel modes of a chain.
enum EAUDIOCHANNELMODE : int32_t {
    CHANMODE_UNCHANGED = 1000,
    CHANMODE_RIGHT = 1001,       // the right channel on every channel
    CHANMODE_LEFT = 1002,        // the left channel on every channel
    CHANMODE_MUTELEFT = 1003,
    CHANMODE_MUTERIGHT = 1004,
    CHANMODE_COMBINE = 1005,     // both channels averaged
    CHANMODE_SWAP = 1006,
};
// 1 for the modes that produce one channel (right, left, combined), else 2.
int32_t ChannelMode_OutputChannels(int32_t mode);

// Process flags.
enum : uint32_t {
    CONVF_REVERSE = 0x1,         // the resampler runs backwards
    CONVF_WAIT = 0x4,            // the media source waits for reader data
};

// A chain's description; compared as a whole, so its users clear it before filling it.
struct tCONVSPEC {
    int32_t bPresent;
    int64_t nOwnerId;
    tMEDIASTREAM* pStream;
    int32_t nStreamId;           // -1 without a stream
    int32_t bTapSource;
    int32_t nTapId;
    void* pLoopInfo;             // non-null: the tempo-matched loop path
    int32_t nReadKind;
    int64_t tSourceOffset;       // 100-ns; the source starts at the sum of both offsets
    int64_t tSourceOffset2;
    int64_t tRegionLength;       // loop path
    int64_t tRegionStart;
    double dSpeed;               // negative plays backwards
    double dStretch;             // 0 or 1 none
    int32_t nStretchMode;
    int32_t bLooped;             // the source repeats over the stream's length
    WAVEFORMATEX wfxDest;
    uint32_t dwOwnerBits;        // of reader requests
    int32_t nResampleQuality;
    int32_t nChannelMode;        // EAUDIOCHANNELMODE
};

// A stage's output: scratch buffer 0 or 1, or memory the stage does not own (-1).
struct tCONVBUF {
    void* pData;
    int32_t nScratch;
    int32_t bBorrowed;
};

// The calling thread's scratch buffer 0 or 1 (each thread that runs chains has its own pair).
void* ConvScratch_At(int32_t index);

class CConvStage {
public:
    virtual ~CConvStage() = default;
    // Releases what the stage holds; frees the stage when bit 0 is set.
    virtual void Destroy(uint32_t flags);
    // The largest scratch buffer this stage or any below it needs for frames at the position.
    virtual uint32_t ScratchBytes(int64_t position, int32_t frames) = 0;
    virtual NKRESULT Process(int64_t position, int32_t frames, uint32_t flags, int32_t* outFrames, tCONVBUF* out) = 0;
    // The frames written straight into dst (the chain's output format) times the gain; NK_S_FALSE
    // when the stage cannot (the caller then takes Process's buffer).
    virtual NKRESULT ProcessInto(int64_t, int32_t, uint32_t, void*, float) { return NK_S_FALSE; }
    // Output frames after which a resampling stage's phase is back at zero, so that a start there
    // gives the frames a run on to it gives; 0 when it has no such period.
    virtual int32_t PhasePeriod() const { return 0; }

    tCONVBUF m_buf = {nullptr, -1, 0};
    CConvStage* m_pInput = nullptr;   // nearer the source

protected:
    // The scratch buffer other than the one the input occupies.
    int32_t OtherScratch(const tCONVBUF& in) const { return in.nScratch >= 0 ? 1 - in.nScratch : 0; }
    void* Scratch(int32_t index) const { return ConvScratch_At(index); }
};

class CConvChain {
public:
    virtual ~CConvChain() = default;
    int64_t m_nSourceStart = 0;
    tCONVSPEC m_spec = {};
    CConvStage* m_pHead = nullptr;
    int32_t m_bBuilt = 0;
};

// An uncompressed format: block alignment and bytes per second from the rest.
WAVEFORMATEX AudioFormat_Make(WORD tag, WORD channels, DWORD rate, WORD bits);

void ConvChainHolder_Init(CConvChain* chain);
NKRESULT ConvChain_Build(CConvChain* chain, const tCONVSPEC* spec);
// A chain that resamples the stage's frames (float, the format's channels and rate) to the rate as a
// source's chain resamples them; the chain owns the stage from here on, built or not.
NKRESULT ConvChain_BuildResampler(CConvChain* chain, CConvStage* input, const WAVEFORMATEX& format, uint32_t rate,
                                  int32_t quality);
// The head stage's phase period (see CConvStage::PhasePeriod); 0 without a head.
int32_t ConvChain_GetPhasePeriod(const CConvChain* chain);
// Frames of the head stage's output at the position: the pointer of its buffer, frames long.
NKRESULT ConvChain_Process(CConvChain* chain, tMEDIASTREAM* stream, int32_t readKind, int64_t position, int32_t frames,
                           uint32_t flags, void** data);
// The head stage's output written into dst times the gain, when the head can (a media source read
// without conversion stages); NK_S_FALSE when it cannot.
NKRESULT ConvChain_ProcessInto(CConvChain* chain, int64_t position, int32_t frames, uint32_t flags, float* dst,
                               float gain);
void ConvChain_Reset(CConvChain* chain);
void ConvChain_Destroy(CConvChain* chain, uint32_t flags);
int ConvSpec_Differs(const tCONVSPEC* a, const tCONVSPEC* b);
double EventAudio_PitchFactor(const tAUDIOEVENTPROPS* props);

// The shared scratch: two 16-byte aligned buffers common to all chains.
NKRESULT ConvScratch_Ensure(uint32_t bytes);
// A chain is gone: the last one frees the calling thread's buffers.
void ConvScratch_Release();
// Frees the calling thread's buffers (a worker that ran chains, before it ends).
void ConvScratch_ReleaseThread();
// Live chains (for the tests).
int32_t ConvScratch_GetLiveChains();
