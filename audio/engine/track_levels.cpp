// A track's level source: the peaks of the blocks it played, kept for the meters.
#include "audio/engine/engine_host.h"

#include <math.h>

#include <atomic>
#include <new>

#include "model/track_levels.h"
#include "track.h"

namespace {

constexpr int32_t kEntries = 256;
constexpr int64_t kHoldTime = 10000000;   // the peak hold looks back a second

class CLevelHistory final : public ITrackLevelSource {
public:
    CLevelHistory() { InitializeCriticalSection(&m_cs); }
    ~CLevelHistory() { DeleteCriticalSection(&m_cs); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown)) {
            *out = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_refs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        LONG n = --m_refs;
        if (n == 0)
            delete this;
        return static_cast<ULONG>(n);
    }
    HRESULT STDMETHODCALLTYPE GetLevels(int64_t time, float* levels, float* peaks) override
    {
        if (!levels || !peaks)
            return E_POINTER;
        levels[0] = levels[1] = peaks[0] = peaks[1] = 0.0f;
        bool found = false;
        EnterCriticalSection(&m_cs);
        // Oldest first: of blocks noted for the same time (live input at a standing position) the
        // newest shows.
        const int32_t first = m_count < kEntries ? 0 : m_next;
        for (int32_t k = 0; k < m_count; ++k) {
            const tENTRY& e = m_ring[(first + k) % kEntries];
            if (time >= e.t0 && time < e.t1) {
                levels[0] = e.peak[0];
                levels[1] = e.peak[1];
                found = true;
            }
            if (e.t1 > time - kHoldTime && e.t0 <= time)
                for (int c = 0; c < 2; ++c)
                    peaks[c] = e.peak[c] > peaks[c] ? e.peak[c] : peaks[c];
        }
        LeaveCriticalSection(&m_cs);
        return found ? S_OK : S_FALSE;
    }
    void Note(int64_t t0, int64_t t1, const float peak[2])
    {
        EnterCriticalSection(&m_cs);
        tENTRY& e = m_ring[m_next];
        e.t0 = t0;
        e.t1 = t1;
        e.peak[0] = peak[0];
        e.peak[1] = peak[1];
        m_next = (m_next + 1) % kEntries;
        if (m_count < kEntries)
            ++m_count;
        LeaveCriticalSection(&m_cs);
    }

private:
    struct tENTRY {
        int64_t t0, t1;
        float peak[2];
    };
    CRITICAL_SECTION m_cs;
    std::atomic<LONG> m_refs{1};
    tENTRY m_ring[kEntries] = {};
    int32_t m_next = 0;
    int32_t m_count = 0;
};

int64_t ToTime(int64_t frames, uint32_t rate)
{
    return static_cast<int64_t>(static_cast<double>(frames) * 1e7 / rate);
}

} // namespace

void TrackAudio_NoteLevels(tTRACK* t, int64_t position, uint32_t rate, const float* frames, int32_t count,
                           int32_t channels)
{
    if (!t || t->nType != TRACKTYPE_AUDIO || !frames || count <= 0 || channels <= 0 || !rate)
        return;
    tTRACKAUDIOSTATE& a = t->audioState;
    if (a.nLevelUsers.load(std::memory_order_relaxed) <= 0)
        return;
    if (!a.pLevelSource) {
        // Made on the engine's thread, published once: a loser of the race drops its own.
        CLevelHistory* made = new (std::nothrow) CLevelHistory();
        if (!made)
            return;
        if (InterlockedCompareExchangePointer(reinterpret_cast<void* volatile*>(&a.pLevelSource),
                                              static_cast<IUnknown*>(made), nullptr) != nullptr)
            made->Release();
    }
    float peak[2] = {};
    for (int32_t i = 0; i < count; ++i)
        for (int32_t c = 0; c < channels; ++c) {
            float v = fabsf(frames[static_cast<size_t>(i) * channels + c]);
            int k = channels == 1 ? 0 : c & 1;
            peak[k] = v > peak[k] ? v : peak[k];
        }
    if (channels == 1)
        peak[1] = peak[0];
    static_cast<CLevelHistory*>(static_cast<ITrackLevelSource*>(a.pLevelSource))
        ->Note(ToTime(position, rate), ToTime(position + count, rate), peak);
}
