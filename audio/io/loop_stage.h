// The loop stage of a conversion chain: plays a media loop that carries beats and a tempo at a
// target tempo by placing each beat's slice of the source on the target's beat grid, repeating
// the loop when the event is looped and playing only a region of it for subclips.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <stdint.h>

#include <vector>

#include "audio/io/conv_chain.h"

struct tLOOPINFO;

class CLoopStage final : public CConvStage {
public:
    // Working format (float, two channels, the chain's rate), the stream's loop information, the
    // factor of source frames per output frame, the target beat length in microseconds, whether
    // the event loops, the start frame and the region (source frames; both 0 without one). The
    // stage reads the source from the stage below it (the stream from frame 0, in float).
    NKRESULT Setup(const WAVEFORMATEX& format, tMEDIASTREAM* stream, const tLOOPINFO* info, double factor,
                   int64_t beatMicroseconds, int32_t looped, int64_t startFrame, int64_t regionStart,
                   int64_t regionLength);
    uint32_t ScratchBytes(int64_t position, int32_t frames) override;
    NKRESULT Process(int64_t position, int32_t frames, uint32_t flags, int32_t* outFrames, tCONVBUF* out) override;

    int64_t LoopLength() const { return m_loopFrames; }
    double BeatFrames() const { return m_beatOut; }

private:
    // Frames of the loop from loop position t (output frames), the source counted from base.
    NKRESULT RenderLoop(double t, float* dst, int32_t n, int64_t base, uint32_t flags);

    WAVEFORMATEX m_format = {};
    uint16_t m_srcChannels = 2;
    double m_factor = 1.0;
    int32_t m_looped = 0;
    int64_t m_startFrame = 0;
    int64_t m_regionStart = 0, m_regionLength = 0;
    bool m_region = false;
    double m_beatOut = 0;          // output frames of a target beat
    double m_beatSrc = 0;          // source frames of a beat of the loop
    double m_loopLength = 0;       // output frames
    int64_t m_loopFrames = 0;
    int64_t m_startOffset = 0;     // region-relative start, output frames
    int64_t m_startOut = 0;        // the start frame, output frames
    std::vector<float> m_src;      // source frames read for the current block
    std::vector<float> m_out;      // the block being made
};
