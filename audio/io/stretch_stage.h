// The time-stretch stage of a conversion chain: changes the duration of its input by a factor
// without changing its pitch, by overlap-adding windows of the input at the splice offset where each
// best continues what was already output. Presets fix the window, crossfade and splice search.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <stdint.h>

#include <vector>

#include "audio/io/conv_chain.h"

// One row of the preset table: window (2 ms units), search range (ms), search step (frames at
// 44.1 kHz), overlap (ms), threshold (x 0.01).
struct tSTRETCHPRESET {
    int32_t nWindow;
    int32_t nSearchMs;
    int32_t nStep;
    int32_t nOverlapMs;
    int32_t nThreshold;
};

constexpr int32_t STRETCH_PRESETS = 19;
extern const tSTRETCHPRESET g_StretchPresets[STRETCH_PRESETS];

class CStretchStage final : public CConvStage {
public:
    // The working format (32-bit float, any channel count), the duration factor (output frames per
    // input frame) and the preset (an index out of the table takes preset 0).
    NKRESULT Setup(const WAVEFORMATEX& format, double factor, int32_t preset);
    uint32_t ScratchBytes(int64_t position, int32_t frames) override;
    NKRESULT Process(int64_t position, int32_t frames, uint32_t flags, int32_t* outFrames, tCONVBUF* out) override;

    // Derived sizes, in frames at the format's rate (for the tests).
    uint32_t Window() const { return m_window; }
    uint32_t Hop() const { return m_hop; }
    uint32_t Overlap() const { return m_overlap; }
    uint32_t SearchRange() const { return m_range; }
    uint32_t SearchStep() const { return m_step; }
    // How many windows were spliced since the last restart.
    int64_t Segments() const { return m_segments; }

private:
    void Restart(int64_t position);
    NKRESULT MakeSegment(uint32_t flags);
    NKRESULT Fill(int64_t upTo, uint32_t flags);
    uint32_t Search(const float* in) const;

    WAVEFORMATEX m_format = {};
    uint16_t m_ch = 0;
    double m_factor = 1.0;
    uint32_t m_window = 0, m_hop = 0, m_overlap = 0, m_range = 0, m_step = 1;
    float m_threshold = 0.0f;
    double m_hopIn = 1.0;                 // input frames per output hop
    std::vector<float> m_weights;         // rising weights of the crossfade
    std::vector<float> m_acc;             // output accumulator: hop + overlap frames
    std::vector<float> m_in;              // input frames from m_inStart on
    int64_t m_inStart = 0;
    std::vector<float> m_out;             // finished frames not handed out yet
    size_t m_outRead = 0;                 // frames of m_out already handed out
    int64_t m_base = 0;                   // the source frame of the first window
    int64_t m_segments = 0;
    int64_t m_expected = 0;               // the output position the next call continues from
    bool m_primed = false;
    bool m_back = false;
};
