// Peaks of an audio stream: two tables of {min, max} per channel, one entry per ratio frames and
// one per 64 entries of that, built from the source once; queries at least one entry wide per
// column read the tables, finer ones read the samples themselves.
#include "nkpeaks.h"

#include <atomic>
#include <new>
#include <vector>

namespace {

const int32_t kDefaultRatio = 256;
const int32_t kCoarse = 64;             // entries of the fine table per coarse entry
const int32_t kReadFrames = 65536;
const int64_t kMaxRawFrames = 1 << 22;  // finer queries than this read the tables anyway

struct tMINMAX {
    int16_t lo, hi;
};

class CAudioPeaks final : public INkAudioPeaks {
public:
    CAudioPeaks(INkPeakSource* source, int32_t ratio) : m_source(source), m_ratio(ratio)
    {
        m_source->AddRef();
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown) {
            *out = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG n = --m_refs;
        if (n == 0)
            delete this;
        return (ULONG)n;
    }

    HRESULT STDMETHODCALLTYPE Build() override;
    HRESULT STDMETHODCALLTYPE Cancel() override
    {
        m_cancel.store(true, std::memory_order_relaxed);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsReady() override
    {
        return m_ready.load(std::memory_order_acquire) ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE GetMinMax(int64_t first, int64_t count, int16_t* out, int32_t columns,
                                        int32_t* delivered) override;
    HRESULT STDMETHODCALLTYPE GetSource(INkPeakSource** source) override
    {
        if (!source)
            return E_POINTER;
        *source = m_source;
        m_source->AddRef();
        return S_OK;
    }

private:
    ~CAudioPeaks() { m_source->Release(); }

    void FromTable(const std::vector<tMINMAX>& table, int64_t framesPerEntry, int64_t s0, int64_t s1,
                   tMINMAX* out) const;

    std::atomic<LONG> m_refs{1};
    INkPeakSource* m_source;
    int32_t m_ratio;
    int32_t m_channels = 0;
    int64_t m_frames = 0;
    std::vector<tMINMAX> m_fine, m_coarse;   // entry e, channel c at e * channels + c
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_ready{false};
};

void Merge(tMINMAX& into, const tMINMAX& v)
{
    if (v.lo < into.lo)
        into.lo = v.lo;
    if (v.hi > into.hi)
        into.hi = v.hi;
}

HRESULT CAudioPeaks::Build()
{
    if (m_ready.load(std::memory_order_acquire))
        return S_OK;
    int32_t channels = 0;
    int64_t frames = 0;
    HRESULT hr = m_source->GetFormat(&channels, &frames);
    if (FAILED(hr))
        return hr;
    if (channels < 1 || channels > 32 || frames < 0)
        return E_FAIL;
    const int64_t entries = (frames + m_ratio - 1) / m_ratio;
    // Sized by the address space: more than 64 MB of peaks is refused.
    if ((uint64_t)entries * (uint64_t)channels * sizeof(tMINMAX) > (64u << 20))
        return E_OUTOFMEMORY;
    try {
        m_fine.assign((size_t)(entries * channels), tMINMAX{INT16_MAX, INT16_MIN});
        m_coarse.assign((size_t)((entries + kCoarse - 1) / kCoarse * channels), tMINMAX{INT16_MAX, INT16_MIN});
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    std::vector<int16_t> buffer;
    try {
        buffer.resize((size_t)kReadFrames * channels);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    int64_t position = 0;
    while (position < frames) {
        if (m_cancel.load(std::memory_order_relaxed))
            return E_ABORT;
        const int32_t want = frames - position < kReadFrames ? (int32_t)(frames - position) : kReadFrames;
        int32_t got = 0;
        hr = m_source->Read(position, buffer.data(), want, &got);
        if (FAILED(hr))
            return hr;
        if (got <= 0)
            break;
        for (int32_t f = 0; f < got; ++f) {
            const int64_t e = (position + f) / m_ratio;
            tMINMAX* entry = &m_fine[(size_t)(e * channels)];
            const int16_t* frame = &buffer[(size_t)f * channels];
            for (int32_t c = 0; c < channels; ++c) {
                if (frame[c] < entry[c].lo)
                    entry[c].lo = frame[c];
                if (frame[c] > entry[c].hi)
                    entry[c].hi = frame[c];
            }
        }
        position += got;
    }
    for (int64_t e = 0; e < entries; ++e)
        for (int32_t c = 0; c < channels; ++c) {
            tMINMAX& v = m_fine[(size_t)(e * channels + c)];
            if (v.lo > v.hi)
                v = tMINMAX{0, 0};   // past what the source delivered
            Merge(m_coarse[(size_t)(e / kCoarse * channels + c)], v);
        }
    m_channels = channels;
    m_frames = frames;
    m_ready.store(true, std::memory_order_release);
    return S_OK;
}

void CAudioPeaks::FromTable(const std::vector<tMINMAX>& table, int64_t framesPerEntry, int64_t s0, int64_t s1,
                            tMINMAX* out) const
{
    const int64_t count = (int64_t)table.size() / m_channels;
    int64_t e0 = s0 / framesPerEntry, e1 = (s1 + framesPerEntry - 1) / framesPerEntry;
    if (e1 > count)
        e1 = count;
    if (e1 <= e0)
        e1 = e0 + 1 <= count ? e0 + 1 : e0;
    for (int32_t c = 0; c < m_channels; ++c)
        out[c] = tMINMAX{INT16_MAX, INT16_MIN};
    for (int64_t e = e0; e < e1; ++e)
        for (int32_t c = 0; c < m_channels; ++c)
            Merge(out[c], table[(size_t)(e * m_channels + c)]);
    for (int32_t c = 0; c < m_channels; ++c)
        if (out[c].lo > out[c].hi)
            out[c] = tMINMAX{0, 0};
}

HRESULT CAudioPeaks::GetMinMax(int64_t first, int64_t count, int16_t* out, int32_t columns, int32_t* delivered)
{
    if (delivered)
        *delivered = 0;
    if (!out || columns < 0 || count < 0 || first < 0)
        return E_INVALIDARG;
    if (!m_ready.load(std::memory_order_acquire))
        return E_PENDING;
    if (columns == 0 || first >= m_frames)
        return S_OK;
    tMINMAX* cells = reinterpret_cast<tMINMAX*>(out);
    const int32_t ch = m_channels;
    // Fine queries read the samples: one read over the whole stretch.
    std::vector<int16_t> raw;
    int64_t rawFirst = first;
    const bool fine = count < (int64_t)columns * m_ratio && count <= kMaxRawFrames;
    if (fine) {
        int64_t n = m_frames - first < count ? m_frames - first : count;
        if (n < 1)
            n = 1;
        try {
            raw.assign((size_t)(n * ch), 0);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        int32_t got = 0;
        const HRESULT hr = m_source->Read(first, raw.data(), (int32_t)n, &got);
        if (FAILED(hr))
            return hr;
        raw.resize((size_t)((got > 0 ? got : 0) * ch));
    }
    int32_t done = 0;
    for (int32_t k = 0; k < columns; ++k) {
        int64_t s0 = first + count * k / columns;
        int64_t s1 = first + count * (k + 1) / columns;
        if (s1 <= s0)
            s1 = s0 + 1;
        if (s0 >= m_frames)
            break;
        if (s1 > m_frames)
            s1 = m_frames;
        tMINMAX* cell = cells + (size_t)k * ch;
        if (fine) {
            for (int32_t c = 0; c < ch; ++c)
                cell[c] = tMINMAX{INT16_MAX, INT16_MIN};
            for (int64_t s = s0; s < s1; ++s) {
                const int64_t i = s - rawFirst;
                if (i < 0 || (size_t)((i + 1) * ch) > raw.size())
                    break;
                for (int32_t c = 0; c < ch; ++c) {
                    const int16_t v = raw[(size_t)(i * ch + c)];
                    Merge(cell[c], tMINMAX{v, v});
                }
            }
            for (int32_t c = 0; c < ch; ++c)
                if (cell[c].lo > cell[c].hi)
                    cell[c] = tMINMAX{0, 0};
        } else if (s1 - s0 >= (int64_t)m_ratio * kCoarse * 2) {
            FromTable(m_coarse, (int64_t)m_ratio * kCoarse, s0, s1, cell);
        } else {
            FromTable(m_fine, m_ratio, s0, s1, cell);
        }
        ++done;
    }
    if (delivered)
        *delivered = done;
    return S_OK;
}

} // namespace

NKAPI HRESULT NKCALL NkAudioPeak_CreateInstance(INkPeakSource* source, int32_t ratio, INkAudioPeaks** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!source || ratio < 0)
        return E_INVALIDARG;
    CAudioPeaks* peaks = new (std::nothrow) CAudioPeaks(source, ratio ? ratio : kDefaultRatio);
    if (!peaks)
        return E_OUTOFMEMORY;
    *out = peaks;
    return S_OK;
}
