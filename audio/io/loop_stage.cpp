// Loops at a target tempo: each beat's slice of the source starts on its beat of the target grid,
// played at the chain's factor, cut (with a short fade) where the next beat begins.
#include "audio/io/loop_stage.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "include/media.h"
#include "media/media.h"
#include "nkaudio.h"

namespace {

constexpr double kFade = 64.0;   // output frames a slice fades out over before it is cut

double Mod(double a, double b)
{
    const double r = fmod(a, b);
    return r < 0 ? r + b : r;
}

} // namespace

NKRESULT CLoopStage::Setup(const WAVEFORMATEX& f, tMEDIASTREAM* stream, const tLOOPINFO* info, double factor,
                           int64_t beatMicroseconds, int32_t looped, int64_t startFrame, int64_t regionStart,
                           int64_t regionLength)
{
    if (!stream || !info || !stream->audio.pFormat || f.nChannels != 2 || f.wFormatTag != WAVE_FORMAT_IEEE_FLOAT ||
        !(factor > 0.0) || beatMicroseconds <= 0 || info->nBeats == 0 || stream->audio.nSampleCount <= 0)
        return NK_E_INVALIDARG;
    m_format = f;
    m_srcChannels = stream->audio.pFormat->nChannels;
    m_factor = factor;
    m_looped = looped;
    m_startFrame = startFrame;
    m_regionStart = regionStart;
    m_regionLength = regionLength;
    m_region = regionStart != 0 || regionLength != 0;
    const double R = f.nSamplesPerSec;
    const double srcRate = stream->audio.pFormat->nSamplesPerSec;
    const double target = 6e7 / static_cast<double>(beatMicroseconds);
    const double frames = static_cast<double>(stream->audio.nSampleCount);
    // The loop's own tempo: stored, or its beats over its length.
    double source = LoopInfo_GetType(info) == LOOPTYPE_BEATMAPPED ? info->fTempo : 0.0;
    if (!(source > 0))
        source = info->nBeats * 60.0 / (frames / srcRate);
    m_beatSrc = frames / info->nBeats;
    m_beatOut = R * 60.0 / target;
    m_startOffset = static_cast<int64_t>(floor(R * (startFrame - regionStart) / srcRate * source / target + 0.5));
    m_startOut = static_cast<int64_t>(floor(R * startFrame / srcRate * source / target + 0.5));
    const double beats = m_region && regionLength > 0 ? regionLength / frames * info->nBeats : info->nBeats;
    m_loopLength = R * beats / target * 60.0;
    m_loopFrames = static_cast<int64_t>(floor(m_loopLength + 0.5));
    return m_loopFrames > 0 ? NK_S_OK : NK_E_INVALIDARG;
}

uint32_t CLoopStage::ScratchBytes(int64_t position, int32_t frames)
{
    const uint32_t own = static_cast<uint32_t>(frames) * m_format.nBlockAlign;
    // A block reaches into every beat it spans and the next.
    const double beats = m_beatOut > 0 ? ceil(frames / m_beatOut) + 1 : 1;
    const int32_t src = static_cast<int32_t>(ceil(frames * m_factor + beats * m_beatSrc)) + 4;
    const uint32_t below = m_pInput ? m_pInput->ScratchBytes(0, src) : 0;
    return std::max(own, below);
}

NKRESULT CLoopStage::RenderLoop(double t, float* dst, int32_t n, int64_t base, uint32_t flags)
{
    // The source frames this piece reaches, read at once.
    double lo = 1e300, hi = -1e300;
    for (int32_t k = 0; k < n; ++k) {
        const double at = t + k;
        const double j = floor(at / m_beatOut);
        const double s = base + j * m_beatSrc + (at - j * m_beatOut) * m_factor;
        lo = std::min(lo, s);
        hi = std::max(hi, s);
    }
    const int64_t first = static_cast<int64_t>(floor(lo));
    const int32_t count = static_cast<int32_t>(floor(hi) - first) + 2;
    m_src.assign(static_cast<size_t>(count) * m_srcChannels, 0.0f);
    tCONVBUF in = {};
    int32_t got = 0;
    NKRESULT hr = m_pInput->Process(first, count, flags & ~static_cast<uint32_t>(CONVF_REVERSE), &got, &in);
    if (NK_FAILED(hr))
        return hr;
    if (in.pData)
        memcpy(m_src.data(), in.pData, sizeof(float) * static_cast<size_t>(std::min(got, count)) * m_srcChannels);
    for (int32_t k = 0; k < n; ++k) {
        const double at = t + k;
        const double j = floor(at / m_beatOut);
        const double u = at - j * m_beatOut;
        // The slice ends at the next beat or where the beat's source runs out, whichever is first.
        const double left = std::min(m_beatOut - u, (m_beatSrc - u * m_factor) / m_factor);
        float* d = dst + static_cast<size_t>(k) * 2;
        if (left <= 0) {
            d[0] = d[1] = 0.0f;
            continue;
        }
        const float gain = static_cast<float>(std::min(1.0, left / kFade));
        const double s = base + j * m_beatSrc + u * m_factor - static_cast<double>(first);
        const int64_t i = static_cast<int64_t>(floor(s));
        const float w = static_cast<float>(s - static_cast<double>(i));
        const float* a = &m_src[static_cast<size_t>(std::clamp<int64_t>(i, 0, count - 1)) * m_srcChannels];
        const float* b = &m_src[static_cast<size_t>(std::clamp<int64_t>(i + 1, 0, count - 1)) * m_srcChannels];
        for (int c = 0; c < 2; ++c) {
            const int sc = m_srcChannels > 1 ? c : 0;
            d[c] = gain * (a[sc] + (b[sc] - a[sc]) * w);
        }
    }
    return NK_S_OK;
}

NKRESULT CLoopStage::Process(int64_t p, int32_t n, uint32_t flags, int32_t* outFrames, tCONVBUF* out)
{
    *outFrames = 0;
    if (!m_pInput || n < 0 || m_loopFrames <= 0)
        return NK_E_UNEXPECTED;
    // Made apart from the scratch buffers (the source below reads into buffer 0), handed out in 1.
    m_out.assign(static_cast<size_t>(n) * 2, 0.0f);
    float* dst = m_out.data();
    int32_t done = 0;
    if (m_region) {
        // Only the region's beats, from the region-relative start, round and round.
        double b = Mod(static_cast<double>(m_startOffset + p), m_loopLength);
        while (done < n) {
            const int32_t piece =
                static_cast<int32_t>(std::min<double>(n - done, std::max(1.0, ceil(m_loopLength - b))));
            NKRESULT hr = RenderLoop(b, dst + static_cast<size_t>(done) * 2, piece, m_regionStart, flags);
            if (NK_FAILED(hr))
                return hr;
            done += piece;
            b = Mod(b + piece, m_loopLength);
        }
    } else {
        const int64_t t = p + m_startOut;
        if (m_looped) {
            // Round and round, in pieces that end where the loop starts again.
            double b = Mod(static_cast<double>(t), m_loopLength);
            while (done < n) {
                const int32_t piece =
                    static_cast<int32_t>(std::min<double>(n - done, std::max(1.0, ceil(m_loopLength - b))));
                NKRESULT hr = RenderLoop(b, dst + static_cast<size_t>(done) * 2, piece, 0, flags);
                if (NK_FAILED(hr))
                    return hr;
                done += piece;
                b = Mod(b + piece, m_loopLength);
            }
        } else {
            // Silence before the loop and after it.
            const int64_t from = std::max<int64_t>(t, 0), to = std::min<int64_t>(t + n, m_loopFrames);
            if (to > from) {
                NKRESULT hr = RenderLoop(static_cast<double>(from), dst + static_cast<size_t>(from - t) * 2,
                                         static_cast<int32_t>(to - from), 0, flags);
                if (NK_FAILED(hr))
                    return hr;
            }
        }
    }
    float* result = static_cast<float*>(Scratch(1));
    memcpy(result, dst, sizeof(float) * static_cast<size_t>(n) * 2);
    m_buf.pData = result;
    m_buf.nScratch = 1;
    m_buf.bBorrowed = 0;
    *out = m_buf;
    *outFrames = n;
    return NK_S_OK;
}
