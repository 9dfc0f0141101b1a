// Time stretching by overlap-add of windows spliced where they best continue the output.
#include "audio/io/stretch_stage.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "include/prefs.h"
#include "nkaudio.h"

// Turns the input stream into output of the same pitch whose length is changed by a factor, one
// hop at a time. Process restarts the stream when a request does not continue the previous one,
// then has MakeSegment splice windows until enough finished frames are queued. Each segment pulls
// its input through Fill, lets Search choose where to cut in, and crossfades into an accumulator
// that carries the unfinished tail to the next segment. Setup must succeed first, since it derives
// the sizes that keep these reads inside the buffers.
const tSTRETCHPRESET g_StretchPresets[STRETCH_PRESETS] = {
    {300, 15, 2, 15, 2500}, {275, 22, 2, 20, 10000}, {150, 15, 2, 15, 1500}, {220, 15, 4, 15, 1500},
    {190, 15, 2, 15, 1500}, {150, 15, 3, 10, 1000},  {90, 15, 2, 30, 2500},  {78, 12, 2, 10, 2000},
    {80, 12, 4, 10, 2000},  {150, 25, 2, 30, 2500},  {130, 25, 3, 30, 2500}, {110, 25, 2, 30, 2500},
    {75, 10, 2, 10, 1000},  {90, 15, 2, 12, 2000},   {85, 15, 4, 12, 2000},  {95, 15, 8, 12, 2000},
    {50, 5, 2, 3, 1000},    {70, 9, 2, 8, 2000},     {50, 7, 2, 8, 1000},
};

namespace {

// The most input frames pulled from the stage below in one call.
constexpr int32_t kMaxPull = 16384;

} // namespace

NKRESULT CStretchStage::Setup(const WAVEFORMATEX& f, double factor, int32_t preset)
{
    // Written as a negated comparison so that a NaN factor is refused too.
    if (f.wFormatTag != WAVE_FORMAT_IEEE_FLOAT || f.wBitsPerSample != 32 || !f.nChannels || !f.nSamplesPerSec ||
        !(factor > 0.0))
        return NK_E_FAIL;
    m_format = f;
    m_ch = f.nChannels;
    m_factor = factor;
    const tSTRETCHPRESET& p = g_StretchPresets[preset >= 0 && preset < STRETCH_PRESETS ? preset : 0];
    const uint32_t rate = f.nSamplesPerSec;
    // Preset 0 at 44100 Hz: 300 * 44100 / 500 = 26460 frames of window, a hop of 6615, and an
    // overlap and search range of 661 each.
    m_window = static_cast<uint32_t>(p.nWindow) * rate / 500;
    m_hop = m_window / 4;
    if (m_hop < 2)
        return NK_E_FAIL;
    // Staying below the hop keeps the fade-in and the fade-out of one window from meeting.
    m_overlap = std::min<uint32_t>(static_cast<uint32_t>(p.nOverlapMs) * rate / 1000, m_hop - 1);
    // Range plus overlap never exceeds a hop, so offset + hop + overlap stays below two hops, well
    // inside the four-hop window that Fill provides.
    m_range = std::min<uint32_t>(m_hop - m_overlap, static_cast<uint32_t>(p.nSearchMs) * rate / 1000);
    // At least 1, because the search loops advance by this step.
    m_step = rate < 32000 ? std::max<uint32_t>(1, static_cast<uint32_t>(p.nStep) * rate / 44100)
                          : static_cast<uint32_t>(p.nStep);
    m_threshold = static_cast<float>(p.nThreshold * 0.01);
    // With a hop of 6615 and factor 2, each output hop advances the input by 3307.5 frames.
    m_hopIn = std::min<double>(std::max<double>(m_hop / factor, 1.0), m_window);
    // Rising weights over the overlap; without an overlap every frame is copied.
    m_weights.assign(m_overlap, 1.0f);
    if (m_overlap > 1)
        for (uint32_t i = 0; i < m_overlap; ++i)
            m_weights[i] = static_cast<float>(i) / m_overlap;
    m_acc.assign(static_cast<size_t>(m_hop + m_overlap) * m_ch, 0.0f);
    m_primed = false;
    return NK_S_OK;
}

uint32_t CStretchStage::ScratchBytes(int64_t position, int32_t frames)
{
    const uint32_t own = static_cast<uint32_t>(frames) * m_format.nBlockAlign;
    const uint32_t below =
        m_pInput ? m_pInput->ScratchBytes(static_cast<int64_t>(position / m_factor), kMaxPull) : 0;
    // The larger of the two is enough: Fill copies each pull into m_in before Process writes its
    // own result to scratch.
    return std::max(own, below);
}

void CStretchStage::Restart(int64_t position)
{
    // Output frame 1000 at factor 2 starts from source frame 500.
    m_base = static_cast<int64_t>(floor(position / m_factor));
    m_in.clear();
    m_inStart = m_base;
    m_out.clear();
    m_outRead = 0;
    std::fill(m_acc.begin(), m_acc.end(), 0.0f);
    m_segments = 0;
    m_expected = position;
    m_primed = true;
}

// Input frames up to (not including) the source frame upTo.
NKRESULT CStretchStage::Fill(int64_t upTo, uint32_t flags)
{
    for (;;) {
        const int64_t have = m_inStart + static_cast<int64_t>(m_in.size() / m_ch);
        if (have >= upTo)
            return NK_S_OK;
        // Pulls are always forwards, whatever the caller's direction, hence the cleared reverse
        // flag below.
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(upTo - have, kMaxPull));
        tCONVBUF buf = {};
        int32_t got = 0;
        NKRESULT hr = m_pInput->Process(have, n, flags & ~static_cast<uint32_t>(CONVF_REVERSE), &got, &buf);
        if (NK_FAILED(hr))
            return hr;
        const float* src = static_cast<const float*>(buf.pData);
        const size_t at = m_in.size();
        // Grows by the full request even when fewer frames arrive: the shortfall stays silent and
        // the loop always advances.
        m_in.resize(at + static_cast<size_t>(n) * m_ch, 0.0f);
        if (src && got > 0)
            memcpy(m_in.data() + at, src, sizeof(float) * static_cast<size_t>(std::min(got, n)) * m_ch);
    }
}

// The splice offset, below the search range in steps, where the window best continues the
// accumulator: the first whose summed energy passes the threshold on every channel, else the
// largest.
uint32_t CStretchStage::Search(const float* in) const
{
    float q = g_Prefs.timestretchQuality;
    q = q < 0.0f ? 0.0f : q > 1.0f ? 1.0f : q;
    // Quality scales how many frames are compared, not how many offsets are tried.
    uint32_t span = static_cast<uint32_t>(m_range * q);
    if (span < 1)
        span = 1;
    float ref[8] = {};
    // Only the first eight channels vote; the rest follow the same splice.
    const uint16_t ch = std::min<uint16_t>(m_ch, 8);
    for (uint32_t j = 0; j < span && j < m_overlap + m_hop; j += m_step)
        for (uint16_t c = 0; c < ch; ++c) {
            const float a = m_acc[static_cast<size_t>(j) * m_ch + c];
            ref[c] += a * a;
        }
    for (uint16_t c = 0; c < ch; ++c)
        ref[c] *= m_threshold;
    uint32_t best = 0;
    float bestSum = 0.0f;
    for (uint32_t k = 0; k < m_range; k += m_step) {
        float sum[8] = {};
        for (uint32_t j = 0; j < span && j < m_overlap + m_hop; j += m_step)
            for (uint16_t c = 0; c < ch; ++c) {
                // Signals in phase reinforce, up to four times the energy when equal, while
                // opposed ones cancel, so a large sum marks a smooth join.
                const float v = in[static_cast<size_t>(k + j) * m_ch + c] + m_acc[static_cast<size_t>(j) * m_ch + c];
                sum[c] += v * v;
            }
        bool all = true;
        float total = 0.0f;
        for (uint16_t c = 0; c < ch; ++c) {
            all = all && sum[c] > ref[c];
            total += sum[c];
        }
        if (all)
            return k;
        // Strictly greater, so ties keep the earliest offset and pure silence gives 0.
        if (total > bestSum) {
            bestSum = total;
            best = k;
        }
    }
    return best;
}

NKRESULT CStretchStage::MakeSegment(uint32_t flags)
{
    // Computed from the segment count rather than accumulated, so rounding never builds up: steps
    // of 3307.5 give 0, 3308, 6615. The splice offset does not shift later windows either.
    const int64_t start = m_base + static_cast<int64_t>(floor(m_segments * m_hopIn + 0.5));
    NKRESULT hr = Fill(start + m_window, flags);
    if (NK_FAILED(hr))
        return hr;
    // What lies before this window is never read again.
    if (start > m_inStart) {
        const size_t drop = static_cast<size_t>(start - m_inStart) * m_ch;
        m_in.erase(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(std::min(drop, m_in.size())));
        m_inStart = start;
    }
    const float* in = m_in.data() + static_cast<size_t>(start - m_inStart) * m_ch;
    const bool first = m_segments == 0;
    const uint32_t k = first ? 0 : Search(in);
    const float* w = in + static_cast<size_t>(k) * m_ch;
    const uint32_t O = m_overlap, H = m_hop;
    for (uint32_t i = 0; i < H + O; ++i) {
        float* a = &m_acc[static_cast<size_t>(i) * m_ch];
        const float* s = &w[static_cast<size_t>(i) * m_ch];
        // After a restart the accumulator is empty, so the first window is copied at full level
        // instead of fading in.
        if (i < O && !first) {
            for (uint16_t c = 0; c < m_ch; ++c)
                a[c] += s[c] * m_weights[i];
        } else if (i < H) {
            for (uint16_t c = 0; c < m_ch; ++c)
                a[c] = s[c];
        } else {
            // The tail fades out under the next window's rise.
            const float g = O > 1 ? static_cast<float>(O - (i - H)) / O : 0.0f;
            for (uint16_t c = 0; c < m_ch; ++c)
                a[c] = s[c] * g;
        }
    }
    // A hop of finished frames; the tail moves to the front for the next window.
    m_out.insert(m_out.end(), m_acc.begin(), m_acc.begin() + static_cast<std::ptrdiff_t>(H) * m_ch);
    std::copy(m_acc.begin() + static_cast<std::ptrdiff_t>(H) * m_ch, m_acc.end(), m_acc.begin());
    // Search may compare beyond the overlap, where old frames would otherwise distort the choice.
    std::fill(m_acc.begin() + static_cast<std::ptrdiff_t>(O) * m_ch, m_acc.end(), 0.0f);
    ++m_segments;
    return NK_S_OK;
}

NKRESULT CStretchStage::Process(int64_t p, int32_t n, uint32_t flags, int32_t* outFrames, tCONVBUF* out)
{
    *outFrames = 0;
    if (!m_pInput || m_hop == 0 || n < 0)
        return NK_E_UNEXPECTED;
    // Backwards the range is made forwards from its start and turned round.
    const bool back = (flags & CONVF_REVERSE) != 0;
    // Each backward call starts afresh, as does the first forward call after one, even at the
    // expected position.
    if (!m_primed || back || m_back || p != m_expected)
        Restart(p);
    m_back = back;
    while (m_out.size() / m_ch - m_outRead < static_cast<size_t>(n)) {
        // On failure the finished segments stay queued and m_expected is unchanged, so a forward
        // retry at the same position resumes here.
        NKRESULT hr = MakeSegment(flags);
        if (NK_FAILED(hr))
            return hr;
    }
    float* dst = static_cast<float*>(Scratch(0));
    memcpy(dst, m_out.data() + m_outRead * m_ch, sizeof(float) * static_cast<size_t>(n) * m_ch);
    m_outRead += static_cast<size_t>(n);
    // Compacts only once over half is consumed, which spares moving the queue on every call.
    if (m_outRead * m_ch > m_out.size() / 2) {
        m_out.erase(m_out.begin(), m_out.begin() + static_cast<std::ptrdiff_t>(m_outRead) * m_ch);
        m_outRead = 0;
    }
    // Only the scratch copy is turned round; m_out stays in forward order.
    if (back)
        NkAudio_Reverse(&m_format, dst, &m_format, dst, n, 1.0f);
    m_expected = p + n;
    m_buf.pData = dst;
    m_buf.nScratch = 0;
    m_buf.bBorrowed = 0;
    *out = m_buf;
    *outFrames = n;
    return NK_S_OK;
}
