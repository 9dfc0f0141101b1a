// The live waveform of a recording: the writer thread folds each piece of the record file into a ring
// of 8-bit minimum and maximum pairs, one entry per P frames counted from the recording's first frame;
// the timeline asks for screen columns on its own thread. One lock guards the ring.
#include "audio/record/record_peaks.h"

#include <atomic>
#include <new>
#include <vector>

#include "include/prefs.h"
#include "nkaudio.h"

namespace {

// Feed converts at most this many frames at a time, so Init can size m_scratch once and Feed never
// allocates while it holds the lock.
constexpr int32_t kScratchFrames = 1024;

// An empty pair is inverted, INT16_MAX as minimum and INT16_MIN as maximum, so any real sample
// folded into it replaces both; 0 asks for the low half and 1 for the high one.
int16_t Empty(int lowOrHigh) { return lowOrHigh ? INT16_MIN : INT16_MAX; }

} // namespace

class CRecordPeakSource final : public INkAudioPeaks {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // Only IUnknown is answered here; a caller gets the peaks interface from
        // RecordPeaks_Query.
        if (iid != IID_IUnknown)
            return E_NOINTERFACE;
        *out = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local because the members are gone after the delete.
        const LONG n = --m_refs;
        if (n == 0)
            delete this;
        return (ULONG)(n < 1 ? 1 : n);
    }
    // Nothing to build and no file: the ring fills as the recording goes.
    HRESULT STDMETHODCALLTYPE Build(uint32_t, INkPeakProgress*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Cancel() override { return S_OK; }
    // m_ready is set once at the end of Init, before RecordPeaks_Create hands the object out, so
    // it is read without the lock.
    HRESULT STDMETHODCALLTYPE IsReady() override { return m_ready ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE GetFilePath(wchar_t* buffer, int32_t capacity) override
    {
        if (buffer && capacity > 0)
            buffer[0] = 0;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE CloseFile() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Refresh() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE WasReadFromFile() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE GetMinMax(int64_t first, int64_t count, int16_t* out, int32_t columns,
                                        int32_t* delivered) override;
    HRESULT STDMETHODCALLTYPE GetSource(INkPeakSource** source) override
    {
        if (source)
            *source = nullptr;
        return E_NOTIMPL;
    }

    NKRESULT Init(const WAVEFORMATEX& format, int32_t blockFrames);
    NKRESULT Feed(const uint8_t* samples, int64_t offset, int32_t frames);
    int64_t Received()
    {
        EnterCriticalSection(&m_lock);
        const int64_t n = m_received;
        LeaveCriticalSection(&m_lock);
        return n;
    }
    void SetView(const tRECORDPEAKVIEW& view)
    {
        EnterCriticalSection(&m_lock);
        // The four fields belong together: GetMinMax copies them under the same lock and so never
        // mixes an old loop with a new one.
        m_view = view;
        LeaveCriticalSection(&m_lock);
    }

    CRecordPeakSource() { InitializeCriticalSection(&m_lock); }

private:
    ~CRecordPeakSource() { DeleteCriticalSection(&m_lock); }

    // The index must already be reduced to a ring slot. In stereo an entry takes 4 bytes, so slot
    // 3 starts at byte 12.
    int8_t* Entry(int64_t index) { return &m_ring[(size_t)index * m_channels * 2]; }

    // The first reference belongs to the creator, who gives it up through RecordPeaks_Release.
    std::atomic<LONG> m_refs{1};
    CRITICAL_SECTION m_lock;
    WAVEFORMATEX m_format = {};
    int32_t m_channels = 0;
    int32_t m_type = NKSAMPLE_NONE;
    PFNNKAUDIOCOPY m_toShort = nullptr;
    int64_t m_peakFrames = 512;   // P
    int64_t m_entries = 0;        // Z
    std::vector<int8_t> m_ring;   // per entry and channel: minimum, maximum
    std::vector<int16_t> m_scratch;
    int64_t m_received = 0;       // N
    // The entry Feed wrote last, counted from the recording's start and not reduced to a ring
    // slot, so that two laps of the ring stay distinct; -1 matches no entry.
    int64_t m_lastEntry = -1;
    tRECORDPEAKVIEW m_view = {1, 0, 0, 0};
    bool m_ready = false;
};

// NK_S_FALSE for a format it cannot show.
NKRESULT CRecordPeakSource::Init(const WAVEFORMATEX& format, int32_t blockFrames)
{
    m_format = format;
    m_channels = format.nChannels;
    m_type = NkAudio_GetSampleType(&format);
    m_toShort = NkAudio_GetCopyFunction2(NKSAMPLE_I16, m_type);
    if (m_channels < 1 || m_channels > 8 || !m_toShort || !format.nBlockAlign)
        return NK_S_FALSE;
    // A preference of 0 stands for 512 frames, and a shorter engine block lowers the figure: 512
    // with blocks of 441 gives 441. The result is then held between 16 and 65536.
    int64_t p = g_Prefs.realTimePeakBufferFrameSize ? g_Prefs.realTimePeakBufferFrameSize : 512;
    if (blockFrames > 0 && blockFrames < p)
        p = blockFrames;
    m_peakFrames = p < 16 ? 16 : p > 65536 ? 65536 : p;
    uint32_t bytes = g_Prefs.realTimePeakBufferSize ? g_Prefs.realTimePeakBufferSize : 65536;
    // Bounded so that a wrong preference cannot take the address space.
    bytes = bytes > (16u << 20) ? (16u << 20) : bytes;
    // 65536 bytes in stereo make 16384 entries; at 512 frames each they hold 8388608 frames, about
    // 175 seconds at 48 kHz.
    m_entries = bytes / (2 * m_channels);
    if (m_entries < 16)
        m_entries = 16;
    try {
        m_ring.assign((size_t)m_entries * m_channels * 2, 0);
        m_scratch.assign((size_t)kScratchFrames * m_channels, 0);
    } catch (const std::bad_alloc&) {
        return NK_E_OUTOFMEMORY;
    }
    m_ready = true;
    return NK_S_OK;
}

// Cuts the piece first into scratch-sized steps and then at entry boundaries, folding each group
// into its slot. The lock is held throughout, so a reader never sees a half-folded piece.
NKRESULT CRecordPeakSource::Feed(const uint8_t* samples, int64_t offset, int32_t frames)
{
    if (!m_ready)
        return NK_S_FALSE;
    if (!samples || frames <= 0 || offset < 0)
        return NK_S_OK;
    const int ch = m_channels;
    const int64_t P = m_peakFrames;
    EnterCriticalSection(&m_lock);
    for (int32_t done = 0; done < frames;) {
        const int32_t step = frames - done < kScratchFrames ? frames - done : kScratchFrames;
        m_toShort(m_scratch.data(), samples + (size_t)done * m_format.nBlockAlign, step * ch, 1.0f);
        // Groups of frames that share an entry; a group that does not begin its entry adds to it.
        for (int32_t k = 0; k < step;) {
            const int64_t n = offset + done + k;
            const int64_t entry = n / P;
            // Index within this step where the next entry begins. With P = 512, 100 frames at
            // offset 500 split at 12: frames 0 to 11 go to entry 0, the rest to entry 1.
            int32_t end = (int32_t)((entry + 1) * P - (offset + done));
            end = end < step ? end : step;
            int8_t* e = Entry(entry % m_entries);
            // A slot still holds values from a lap ago, so it is restarted at an entry's first
            // frame, and also when the data jumps into the middle of another entry. Otherwise the
            // group widens what the previous one left.
            const bool fresh = n % P == 0 || entry != m_lastEntry;
            for (int c = 0; c < ch; ++c) {
                int lo = fresh ? INT16_MAX : e[c * 2] * 256, hi = fresh ? INT16_MIN : e[c * 2 + 1] * 256;
                for (int32_t f = k; f < end; ++f) {
                    const int v = m_scratch[(size_t)f * ch + c];
                    lo = v < lo ? v : lo;
                    hi = v > hi ? v : hi;
                }
                // The shift rounds down: 1000 is stored as 3 and read back as 768, -1000 as -4 and
                // read back as -1024. Multiplying a stored value by 256 and shifting it again
                // gives the same value, so repeated merging does not drift.
                e[c * 2] = (int8_t)(lo >> 8);
                e[c * 2 + 1] = (int8_t)(hi >> 8);
            }
            m_lastEntry = entry;
            k = end;
        }
        done += step;
    }
    // A high-water mark: feeding an earlier stretch again does not lower it.
    if (offset + frames > m_received)
        m_received = offset + frames;
    LeaveCriticalSection(&m_lock);
    return NK_S_OK;
}

// Fills one minimum and maximum pair per channel for each column, from b frames starting at frame
// a. Whole entries are read, so a column narrower than an entry shows the extremes of all its
// frames.
HRESULT CRecordPeakSource::GetMinMax(int64_t a, int64_t b, int16_t* out, int32_t columns, int32_t* delivered)
{
    if (delivered)
        *delivered = 0;
    if (!m_ready)
        return S_FALSE;
    if (!out || columns < 0 || b < 0)
        return E_INVALIDARG;
    const int ch = m_channels;
    const size_t pairs = (size_t)ch;
    EnterCriticalSection(&m_lock);
    const tRECORDPEAKVIEW view = m_view;
    const int64_t N = m_received, P = m_peakFrames, Z = m_entries;
    if (!view.live) {
        // The fill touches only the caller's buffer, so the lock is released first; delivered
        // stays 0.
        LeaveCriticalSection(&m_lock);
        for (size_t k = 0; k < (size_t)columns * pairs * 2; ++k)
            out[k] = Empty((int)(k & 1));
        return S_OK;
    }
    const bool loop = view.loop && view.loopFrames > 0;
    // Looping: the frames of the pass being recorded, as the first pass counts them.
    int64_t newest = N, pass = 0;
    if (loop && N - view.preFrames >= 0) {
        // With preFrames 1000, loopFrames 4000 and N 10000, R is 1000, pass 8000 and newest 2000:
        // a column at frame 1500 is read from recorded frame 9500. Until N reaches preFrames, pass
        // stays 0.
        const int64_t R = (N - view.preFrames) % view.loopFrames;
        pass = N - view.preFrames - R;
        newest = R + view.preFrames;
    }
    // With 16384 entries of 512 frames, frame 8388608 lands in entry 16384 and overwrites entry 0,
    // so oldest becomes 1. Before the ring has filled it is zero or negative and no recorded entry
    // counts as lost.
    const int64_t oldest = N > 0 ? (N - 1) / P - Z + 1 : 0;   // the ring's first entry that still holds its frames
    // Without a loop the columns end with the recording; in a loop the whole range is answered, as
    // the rest of the pass is still to come.
    const int64_t end = loop ? a + b : a + (N - a < b ? N - a : b);
    const double w = columns ? (double)b / columns : 0.0;
    int32_t handled = 0;
    for (int32_t i = 0; i < columns; ++i) {
        // Both edges are computed from i instead of being added up, so neighbouring columns meet
        // without drift. When zoomed in below one frame per column, fb is pushed up so that each
        // column still covers a frame.
        const int64_t fa = a + (int64_t)(i * w);
        int64_t fb = a + (int64_t)((i + 1) * w);
        if (fb <= fa)
            fb = fa + 1;
        if (fa >= end)
            break;
        int16_t* col = out + (size_t)i * pairs * 2;
        // Gone from the ring: alternate full and flat columns, so that the recording still shows.
        if (fa < newest && (fa + pass) / P < oldest) {
            for (size_t c = 0; c < pairs; ++c) {
                col[c * 2] = (int16_t)(i & 1 ? -RECORDPEAKS_PLACEHOLDER : 0);
                col[c * 2 + 1] = (int16_t)(i & 1 ? RECORDPEAKS_PLACEHOLDER : 0);
            }
        } else if (loop && fa >= newest) {
            // The pass has not come this far yet: the column is flat, not empty.
            for (size_t c = 0; c < pairs * 2; ++c)
                col[c] = 0;
        } else {
            for (size_t c = 0; c < pairs; ++c) {
                col[c * 2] = INT16_MAX;
                col[c * 2 + 1] = INT16_MIN;
            }
            // The exclusive end stops at the newest frame, so a column across the recording edge
            // does not take in entries from beyond it.
            const int64_t to = (fb < newest ? fb : newest) + pass;
            for (int64_t t = (fa + pass) / P; t <= (to - 1) / P; ++t) {
                const int8_t* e = Entry(t < 0 ? 0 : t % Z);
                for (size_t c = 0; c < pairs; ++c) {
                    const int16_t lo = (int16_t)(e[c * 2] * 256), hi = (int16_t)(e[c * 2 + 1] * 256);
                    col[c * 2] = lo < col[c * 2] ? lo : col[c * 2];
                    col[c * 2 + 1] = hi > col[c * 2 + 1] ? hi : col[c * 2 + 1];
                }
            }
        }
        ++handled;
    }
    LeaveCriticalSection(&m_lock);
    // Columns from handled on were left untouched in out.
    if (delivered)
        *delivered = handled;
    return S_OK;
}

NKRESULT RecordPeaks_Create(const WAVEFORMATEX* format, int32_t blockFrames, CRecordPeakSource** out)
{
    if (!out)
        return NK_E_INVALIDARG;
    *out = nullptr;
    if (!format)
        return NK_E_INVALIDARG;
    CRecordPeakSource* s = new (std::nothrow) CRecordPeakSource();
    if (!s)
        return NK_E_OUTOFMEMORY;
    const NKRESULT hr = s->Init(*format, blockFrames);
    // Init refuses a format with NK_S_FALSE, which is not a failure code, so the test is for
    // anything but NK_S_OK; *out stays null.
    if (hr != NK_S_OK) {
        s->Release();
        return hr;
    }
    *out = s;
    return NK_S_OK;
}

void RecordPeaks_Release(CRecordPeakSource* s)
{
    if (s)
        s->Release();
}

INkAudioPeaks* RecordPeaks_Query(CRecordPeakSource* s)
{
    if (!s)
        return nullptr;
    // The caller's own reference keeps the object alive after RecordPeaks_Release, until the
    // caller releases it too.
    s->AddRef();
    return s;
}

NKRESULT RecordPeaks_Feed(CRecordPeakSource* s, const uint8_t* samples, int64_t offset, int32_t frames)
{
    // A null source, as Create leaves for a refused format, is accepted here and in the calls
    // below, so the recorder need not test for it.
    return s ? s->Feed(samples, offset, frames) : NK_S_FALSE;
}

int64_t RecordPeaks_GetReceived(CRecordPeakSource* s)
{
    return s ? s->Received() : 0;
}

void RecordPeaks_SetView(CRecordPeakSource* s, const tRECORDPEAKVIEW& view)
{
    if (s)
        s->SetView(view);
}
