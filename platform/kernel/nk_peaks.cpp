// Peaks of an audio stream: two tables of {min, max} per channel, one entry per ratio frames and
// one per coarse entries of that, built from the source in one pass of large reads (SSE2 where the
// processor has it) or read back from the peak file written after an earlier build. Queries at
// least one entry wide per column read the tables, finer ones read the samples themselves.
#include "nkpeaks.h"

#include <emmintrin.h>
#include <string.h>
#include <wchar.h>

#include <atomic>
#include <mutex>
#include <new>
#include <vector>

#include "nkcpu.h"
#include "nksync.h"

namespace {

const int32_t kBaseRatio = 256;         // frames of one fine entry at normal ratio 1
const int32_t kBaseCoarse = 16;         // fine entries of one coarse entry at super ratio 1
const int32_t kMaxRatio = 1 << 16;
const int32_t kMaxCoarse = 4096;
// Also keeps the frame count within the 32-bit count that Read takes.
const int64_t kMaxRawFrames = 1 << 22;  // finer queries than this read the tables anyway
const size_t kReadBytes = 4u << 20;     // one read of the build: large and sequential
// A stereo entry takes 8 bytes, so at 256 frames per entry and 64 entries per coarse one the limit
// is reached at about 2.1 billion frames.
const uint64_t kMaxTableBytes = 64u << 20;   // sized by the address space, not by the media

// One cell of a table, of the peak file and of the caller's output. An empty cell is lo =
// INT16_MAX with hi = INT16_MIN, so the first value merged replaces both, and lo > hi marks a cell
// that nothing has touched.
struct tMINMAX {
    int16_t lo, hi;
};
static_assert(sizeof(tMINMAX) == 4, "a peak cell is two 16-bit values");

void Merge(tMINMAX& into, const tMINMAX& v)
{
    if (v.lo < into.lo)
        into.lo = v.lo;
    if (v.hi > into.hi)
        into.hi = v.hi;
}

// Allocated once and never destroyed, so a call made while static objects are being torn down
// still finds a working lock.
CSrwLock& FolderLock()
{
    static CSrwLock* m = new CSrwLock;
    return *m;
}

// Read and written under FolderLock. While it is empty, PeakPaths gives no fallback path.
wchar_t g_fallback[MAX_PATH];

// memcpy stores at any alignment, in the byte order of the processor.
void Put32(uint8_t* p, uint32_t v)
{
    memcpy(p, &v, 4);
}
void Put64(uint8_t* p, uint64_t v)
{
    memcpy(p, &v, 8);
}
uint64_t Get64(const uint8_t* p)
{
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}

// FNV-1a over bytes.
uint64_t Fnv(const void* data, size_t bytes, uint64_t h = 0xCBF29CE484222325ull)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < bytes; ++i) {
        h ^= p[i];
        h *= 0x100000001B3ull;
    }
    return h;
}

// The name's file part without case: a peak file moved with its media still names it.
uint64_t NameHash(const wchar_t* name)
{
    const wchar_t* file = name;
    // Each separator moves file past itself, so the last one decides: "D:\Takes\Kick.WAV" hashes
    // like "kick.wav".
    for (const wchar_t* p = name; *p; ++p)
        if (*p == L'\\' || *p == L'/' || *p == L':')
            file = p + 1;
    uint64_t h = 0xCBF29CE484222325ull;
    for (const wchar_t* p = file; *p; ++p) {
        const wchar_t c = static_cast<wchar_t>(towlower(*p));
        h = Fnv(&c, sizeof c, h);
    }
    return h;
}

// Two running sums over the 32-bit words of a table (a Fletcher sum): a cut, moved or changed word
// changes them.
struct tCHECKSUM {
    // a sums the words and b sums the running values of a, which makes the order count. Words 1, 2
    // give a = 3, b = 4; words 2, 1 give a = 3, b = 5.
    uint64_t a = 0, b = 0;
    // Continues from the sums so far, so two tables added in turn count as one run. Overflow
    // simply wraps.
    void Add(const tMINMAX* cells, size_t count)
    {
        uint64_t x = a, y = b;
        for (size_t i = 0; i < count; ++i) {
            uint32_t w;
            memcpy(&w, &cells[i], 4);
            x += w;
            y += x;
        }
        a = x;
        b = y;
    }
    uint64_t Value() const { return a ^ (b * 0x9E3779B97F4A7C15ull); }
};

// The frames of one fine entry for a normal ratio: a multiple of 8, so that the vector loops of
// every entry start on a whole period of the channels.
int32_t FineFrames(float normal)
{
    // Zero or less means ratio 1. A ratio of 1.1 gives 281.6, rounded to 282 and then up to 288,
    // the next multiple of 8.
    double f = static_cast<double>(kBaseRatio) * (normal > 0.0f ? normal : 1.0f);
    int32_t n = static_cast<int32_t>(f + 0.5);
    n = (n + 7) & ~7;
    return n < 8 ? 8 : n > kMaxRatio ? kMaxRatio : n;
}

// Zero or less means super ratio 4, which is 64 fine entries. At least 2 are kept, since a coarse
// entry of one would only repeat the fine table.
int32_t CoarseEntries(float super)
{
    double f = static_cast<double>(kBaseCoarse) * (super > 0.0f ? super : 4.0f);
    int32_t n = static_cast<int32_t>(f + 0.5);
    return n < 2 ? 2 : n > kMaxCoarse ? kMaxCoarse : n;
}

// Euclid's algorithm: for 8 and 6 it passes through 6 and 2 and returns 2.
int32_t Gcd(int32_t a, int32_t b)
{
    while (b) {
        const int32_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// The minimum and maximum of each channel over frames interleaved frames; out holds channels cells.
void ScalarMinMax(const int16_t* s, int32_t frames, int32_t channels, tMINMAX* out)
{
    // Starts from empty cells, so zero frames leave them marked as untouched.
    for (int32_t c = 0; c < channels; ++c)
        out[c] = tMINMAX{INT16_MAX, INT16_MIN};
    for (int32_t f = 0; f < frames; ++f, s += channels)
        for (int32_t c = 0; c < channels; ++c) {
            const int16_t v = s[c];
            if (v < out[c].lo)
                out[c].lo = v;
            if (v > out[c].hi)
                out[c].hi = v;
        }
}

// The same over whole entries with vectors: a period of P vectors (P = channels / gcd(8, channels))
// holds every channel at fixed lanes, so P running minima and maxima fold into the channels at the
// entry's end. frames is a multiple of 8.
void VectorMinMax(const int16_t* s, int32_t frames, int32_t channels, tMINMAX* out)
{
    // Six channels give 6 / 2 = 3 vectors, that is 24 samples or 4 frames, after which the lanes
    // repeat. One, two, four and eight channels give a period of 1.
    const int32_t period = channels / Gcd(8, channels);
    // A period is at most the channel count, and Build refuses more than 32 channels; raising that
    // limit means enlarging these arrays.
    __m128i lo[32], hi[32];
    for (int32_t k = 0; k < period; ++k) {
        lo[k] = _mm_set1_epi16(INT16_MAX);
        hi[k] = _mm_set1_epi16(INT16_MIN);
    }
    // With frames a multiple of 8 this divides exactly and is a multiple of the period, so the
    // loops below neither drop a sample nor run past the last one.
    const int32_t vectors = frames * channels / 8;
    const __m128i* v = reinterpret_cast<const __m128i*>(s);
    // Two separate pairs of accumulators let the processor work on both at once instead of waiting
    // for the previous minimum.
    if (period == 1) {
        __m128i l0 = lo[0], h0 = hi[0], l1 = lo[0], h1 = hi[0];
        int32_t i = 0;
        for (; i + 4 <= vectors; i += 4) {
            const __m128i a = _mm_loadu_si128(v + i), b = _mm_loadu_si128(v + i + 1);
            const __m128i c = _mm_loadu_si128(v + i + 2), d = _mm_loadu_si128(v + i + 3);
            l0 = _mm_min_epi16(l0, _mm_min_epi16(a, b));
            h0 = _mm_max_epi16(h0, _mm_max_epi16(a, b));
            l1 = _mm_min_epi16(l1, _mm_min_epi16(c, d));
            h1 = _mm_max_epi16(h1, _mm_max_epi16(c, d));
        }
        // Takes the vectors left over from the groups of four; a short mono entry of 8 frames is a
        // single vector and is handled here alone.
        for (; i < vectors; ++i) {
            const __m128i a = _mm_loadu_si128(v + i);
            l0 = _mm_min_epi16(l0, a);
            h0 = _mm_max_epi16(h0, a);
        }
        lo[0] = _mm_min_epi16(l0, l1);
        hi[0] = _mm_max_epi16(h0, h1);
    } else {
        for (int32_t i = 0; i < vectors; i += period)
            for (int32_t k = 0; k < period; ++k) {
                const __m128i a = _mm_loadu_si128(v + i + k);
                lo[k] = _mm_min_epi16(lo[k], a);
                hi[k] = _mm_max_epi16(hi[k], a);
            }
    }
    for (int32_t c = 0; c < channels; ++c)
        out[c] = tMINMAX{INT16_MAX, INT16_MIN};
    alignas(16) int16_t l[8], h[8];
    // Lane j of vector k holds sample k * 8 + j of the period, so its channel is the remainder by
    // channels: with six channels, vector 1 starts at sample 8, which is channel 2.
    for (int32_t k = 0; k < period; ++k) {
        _mm_store_si128(reinterpret_cast<__m128i*>(l), lo[k]);
        _mm_store_si128(reinterpret_cast<__m128i*>(h), hi[k]);
        for (int32_t lane = 0; lane < 8; ++lane) {
            tMINMAX& o = out[(k * 8 + lane) % channels];
            if (l[lane] < o.lo)
                o.lo = l[lane];
            if (h[lane] > o.hi)
                o.hi = h[lane];
        }
    }
}

// A file handle closed with its scope.
struct tFILE {
    HANDLE h = INVALID_HANDLE_VALUE;
    ~tFILE()
    {
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
};

// ReadFile takes a 32-bit count, hence pieces of at most 16 MiB. At the end of a file it succeeds
// with fewer bytes, so the count is compared as well.
bool ReadAll(HANDLE h, void* to, uint64_t bytes)
{
    uint8_t* p = static_cast<uint8_t*>(to);
    while (bytes) {
        const DWORD want = bytes > (1u << 24) ? (1u << 24) : static_cast<DWORD>(bytes);
        DWORD got = 0;
        if (!ReadFile(h, p, want, &got, nullptr) || got != want)
            return false;
        p += got;
        bytes -= got;
    }
    return true;
}

// A short write counts as failure, so Write never renames a file that was cut off.
bool WriteAll(HANDLE h, const void* from, uint64_t bytes)
{
    const uint8_t* p = static_cast<const uint8_t*>(from);
    while (bytes) {
        const DWORD want = bytes > (1u << 24) ? (1u << 24) : static_cast<DWORD>(bytes);
        DWORD put = 0;
        if (!WriteFile(h, p, want, &put, nullptr) || put != want)
            return false;
        p += put;
        bytes -= put;
    }
    return true;
}

// Build fills the tables without a lock and publishes them by storing m_ready with release order.
// Readers load it with acquire order before touching the tables, and once it is set neither the
// tables nor the flag change again. Refresh works only on the file.
class CAudioPeaks final : public INkAudioPeaks {
public:
    CAudioPeaks(INkPeakSource* source, const wchar_t* name, int32_t ratio, int32_t coarse, bool useFile)
        : m_source(source), m_ratio(ratio), m_coarse(coarse)
    {
        m_source->AddRef();
        // If the name is not kept, m_name stays empty, PeakPaths then gives no paths, and the
        // tables are built in memory without any file.
        if (name && useFile && wcslen(name) < MAX_PATH)
            wcscpy(m_name, name);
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
    // The count is taken into n first, because m_refs is gone after the delete.
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG n = --m_refs;
        if (n == 0)
            delete this;
        return (ULONG)n;
    }

    HRESULT STDMETHODCALLTYPE IsReady() override
    {
        return m_ready.load(std::memory_order_acquire) ? S_OK : S_FALSE;
    }
    // S_FALSE means that no peak file belongs to these tables. A path longer than the buffer is
    // cut and still terminated.
    HRESULT STDMETHODCALLTYPE GetFilePath(wchar_t* buffer, int32_t capacity) override
    {
        if (!buffer || capacity < 1)
            return E_INVALIDARG;
        // Build and Refresh may replace the path on another thread.
        std::lock_guard<CSrwLock> hold(m_pathLock);
        wcsncpy(buffer, m_filePath, static_cast<size_t>(capacity) - 1);
        buffer[capacity - 1] = 0;
        return m_filePath[0] ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Build(uint32_t flags, INkPeakProgress* progress) override;
    // Only raises a flag. Compute looks at it before each read, so a read already running finishes
    // first.
    HRESULT STDMETHODCALLTYPE Cancel() override
    {
        m_cancel.store(true, std::memory_order_relaxed);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMinMax(int64_t first, int64_t count, int16_t* out, int32_t columns,
                                        int32_t* delivered) override;
    // The caller receives a reference of its own and must release it.
    HRESULT STDMETHODCALLTYPE GetSource(INkPeakSource** source) override
    {
        if (!source)
            return E_POINTER;
        *source = m_source;
        m_source->AddRef();
        return S_OK;
    }
    // The tables live in memory: no file stays open.
    HRESULT STDMETHODCALLTYPE CloseFile() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Refresh() override;
    HRESULT STDMETHODCALLTYPE WasReadFromFile() override
    {
        // m_ready is tested first: m_fromFile is a plain bool, written before the release store
        // and readable only after the acquire load.
        return m_ready.load(std::memory_order_acquire) && m_fromFile ? S_OK : S_FALSE;
    }

private:
    // Private, so that an instance ends only through Release.
    ~CAudioPeaks() { m_source->Release(); }

    HRESULT Compute(int32_t channels, int64_t frames, INkPeakProgress* progress);
    // Empty entries (past what the source delivered) become silence; the overview follows.
    void FinishTables(int32_t channels);
    bool Load(const wchar_t* path, const tNKPEAKIDENTITY& id, int32_t channels, int64_t frames);
    bool Write(const wchar_t* path, const tNKPEAKIDENTITY& id) const;
    void MakeHeader(uint8_t* h, const tNKPEAKIDENTITY& id, uint64_t checksum) const;
    bool Allocate(int32_t channels, int64_t frames);
    // A null path clears it, which GetFilePath then reports as S_FALSE.
    void SetFilePath(const wchar_t* path)
    {
        std::lock_guard<CSrwLock> hold(m_pathLock);
        wcsncpy(m_filePath, path ? path : L"", MAX_PATH - 1);
        m_filePath[MAX_PATH - 1] = 0;
    }
    void FromTable(const std::vector<tMINMAX>& table, int64_t framesPerEntry, int64_t s0, int64_t s1,
                   tMINMAX* out) const;
    // Fine table first, then the overview. The order is part of the stored value and matches the
    // order in the file.
    uint64_t TableChecksum() const
    {
        tCHECKSUM sum;
        sum.Add(m_fine.data(), m_fine.size());
        sum.Add(m_overview.data(), m_overview.size());
        return sum.Value();
    }

    // Starts at 1: the creator owns the first reference.
    std::atomic<LONG> m_refs{1};
    INkPeakSource* m_source;
    wchar_t m_name[MAX_PATH] = {};
    CSrwLock m_pathLock;
    wchar_t m_filePath[MAX_PATH] = {};
    int32_t m_ratio;
    int32_t m_coarse;
    int32_t m_channels = 0;
    int64_t m_frames = 0;
    bool m_fromFile = false;
    tNKPEAKIDENTITY m_identity = {};
    // Set only when there is a path and the source gave an identity. Without it no peak file is
    // read or written.
    bool m_hasIdentity = false;
    std::vector<tMINMAX> m_fine, m_overview;   // entry e, channel c at e * channels + c
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_ready{false};
};


// Names beginning with META: get no peak file. The 4 is the length of the extension, and the
// strict comparison leaves room for the terminator.
bool PathOk(const wchar_t* name)
{
    return name && name[0] && _wcsnicmp(name, L"META:", 5) != 0 && wcslen(name) + 4 < MAX_PATH;
}

// Both buffers must hold MAX_PATH characters and come back empty when there is no path.
// "D:\Takes\kick.wav" gives "D:\Takes\kick.wav.nkk" and, with the folder "E:\Peaks",
// "E:\Peaks\kick.wav.nkk". Media of the same name in different folders share that fallback file;
// the size and time in the header tell them apart.
void PeakPaths(const wchar_t* name, wchar_t* beside, wchar_t* fallback)
{
    beside[0] = fallback[0] = 0;
    if (!PathOk(name))
        return;
    wcscpy(beside, name);
    wcscat(beside, L".nkk");
    const wchar_t* file = name;
    for (const wchar_t* p = name; *p; ++p)
        if (*p == L'\\' || *p == L'/' || *p == L':')
            file = p + 1;
    std::lock_guard<CSrwLock> hold(FolderLock());
    const size_t n = wcslen(g_fallback);
    // Counts the separator and the extension, so the copies below fit together with their
    // terminator.
    if (n && n + 1 + wcslen(file) + 4 < MAX_PATH) {
        wcscpy(fallback, g_fallback);
        if (fallback[n - 1] != L'\\' && fallback[n - 1] != L'/')
            wcscat(fallback, L"\\");
        wcscat(fallback, file);
        wcscat(fallback, L".nkk");
    }
}

bool CAudioPeaks::Allocate(int32_t channels, int64_t frames)
{
    // Both divisions round up, so a partial entry at the end gets a cell: 1000 frames at 256 give
    // 4 entries, and those give 1 overview entry.
    const int64_t entries = (frames + m_ratio - 1) / m_ratio;
    const int64_t overview = (entries + m_coarse - 1) / m_coarse;
    // Checked before anything is allocated, so a very long stream fails cleanly and does not use
    // up the address space.
    if ((uint64_t)(entries + overview) * (uint64_t)channels * sizeof(tMINMAX) > kMaxTableBytes)
        return false;
    try {
        // Cells start empty. FinishTables recognises by that the ones no frame reached.
        m_fine.assign((size_t)(entries * channels), tMINMAX{INT16_MAX, INT16_MIN});
        m_overview.assign((size_t)(overview * channels), tMINMAX{INT16_MAX, INT16_MIN});
    } catch (...) {
        m_fine.clear();
        m_overview.clear();
        return false;
    }
    return true;
}

// Reads the source from start to end in large blocks and fills the fine table as it goes; the
// overview is derived at the end. After a failure the tables may be half filled, and Build clears
// them.
HRESULT CAudioPeaks::Compute(int32_t channels, int64_t frames, INkPeakProgress* progress)
{
    if (!Allocate(channels, frames))
        return E_OUTOFMEMORY;
    // Whole entries per read, so that every read starts an entry.
    int64_t block = (int64_t)(kReadBytes / (sizeof(int16_t) * channels)) / m_ratio * m_ratio;
    // With 288 frames per entry, a stereo read of 1048576 frames comes down to 3640 entries or
    // 1048320 frames. A block never holds less than one entry.
    if (block < m_ratio)
        block = m_ratio;
    std::vector<int16_t> buffer;
    try {
        buffer.resize((size_t)(block * channels));
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    const bool vectors = (NkGetCPUSupport(0) & NKCPU_SSE2) != 0;
    if (progress)
        progress->Begin(frames);
    int64_t position = 0;
    while (position < frames) {
        if (m_cancel.load(std::memory_order_relaxed))
            return E_ABORT;
        const int32_t want = (int32_t)(frames - position < block ? frames - position : block);
        int32_t got = 0;
        const HRESULT hr = m_source->Read(position, buffer.data(), want, &got);
        if (FAILED(hr))
            return hr;
        // A source that ends early is no error: the entries it did not reach become silence in
        // FinishTables.
        if (got <= 0)
            break;
        // Keeps the entries written within m_fine, whatever count the source reports.
        if (got > want)
            got = want;
        // position is a multiple of m_ratio here, because each block is one and a shorter read
        // leaves the loop.
        tMINMAX* entry = &m_fine[(size_t)(position / m_ratio * channels)];
        const int16_t* s = buffer.data();
        int32_t f = 0;
        for (; f + m_ratio <= got; f += m_ratio, entry += channels, s += (size_t)m_ratio * channels) {
            if (vectors)
                VectorMinMax(s, m_ratio, channels, entry);
            else
                ScalarMinMax(s, m_ratio, channels, entry);
        }
        // The last, partial entry can have any number of frames, while VectorMinMax needs a
        // multiple of 8.
        if (f < got)
            ScalarMinMax(s, got - f, channels, entry);
        position += got;
        // Fewer frames than asked only at the end: the next read would not start an entry.
        if (got < want)
            break;
        if (progress && !progress->Progress(position))
            return E_ABORT;
    }
    FinishTables(channels);
    return S_OK;
}

// Runs once the fine table is complete. After it no cell has lo > hi, which Load demands of a
// file.
void CAudioPeaks::FinishTables(int32_t channels)
{
    const size_t entries = m_fine.size() / (size_t)channels;
    for (size_t e = 0; e < entries; ++e)
        for (int32_t c = 0; c < channels; ++c) {
            tMINMAX& v = m_fine[e * channels + c];
            // Set to zero before the merge, so that the overview takes in the silence as well.
            if (v.lo > v.hi)
                v = tMINMAX{0, 0};
            Merge(m_overview[e / m_coarse * channels + c], v);
        }
}

// Uses m_channels, m_frames, m_ratio, m_coarse and m_name, so those must be set before. Load and
// Refresh compare the whole block byte for byte with the one in the file.
void CAudioPeaks::MakeHeader(uint8_t* h, const tNKPEAKIDENTITY& id, uint64_t checksum) const
{
    // Bytes 24 to 31 are not written below and must still compare equal, so everything starts at
    // zero.
    memset(h, 0, NKPEAKFILE_HEADER);
    Put32(h + 0, NKPEAKFILE_MAGIC);
    Put32(h + 4, NKPEAKFILE_VERSION);
    Put32(h + 8, NKPEAKFILE_HEADER);
    Put32(h + 12, (uint32_t)m_channels);
    Put32(h + 16, (uint32_t)m_ratio);
    Put32(h + 20, (uint32_t)m_coarse);
    Put64(h + 32, (uint64_t)m_frames);
    Put64(h + 40, id.nFileBytes);
    Put64(h + 48, id.nFileTime);
    Put64(h + 56, NameHash(m_name));
    Put64(h + 64, checksum);
    // Comes last, because it hashes the 72 bytes before it.
    Put64(h + 72, Fnv(h, 72));
}

// Reads the tables from a peak file only when all of it holds: the header as this source would
// write it, the exact size, every cell ordered, the overview made from the fine table and the
// checksum of both. Anything else leaves no tables.
bool CAudioPeaks::Load(const wchar_t* path, const tNKPEAKIDENTITY& id, int32_t channels, int64_t frames)
{
    if (!path[0])
        return false;
    tFILE f;
    f.h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (f.h == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size;
    uint8_t h[NKPEAKFILE_HEADER];
    if (!GetFileSizeEx(f.h, &size) || size.QuadPart < (LONGLONG)NKPEAKFILE_HEADER || !ReadAll(f.h, h, sizeof h))
        return false;
    // Set here because MakeHeader and the checks below work from the members.
    m_channels = channels;
    m_frames = frames;
    uint8_t want[NKPEAKFILE_HEADER];
    // The checksum is taken over from the file, so this comparison covers all other fields; the
    // checksum itself is held against the tables once they are read.
    MakeHeader(want, id, Get64(h + 64));
    if (memcmp(h, want, NKPEAKFILE_HEADER) != 0 || !Allocate(channels, frames))
        return false;
    const uint64_t fineBytes = m_fine.size() * sizeof(tMINMAX), overBytes = m_overview.size() * sizeof(tMINMAX);
    // The size is tested first, so a file that is too short or too long is refused before its
    // tables are read.
    bool ok = (uint64_t)size.QuadPart == NKPEAKFILE_HEADER + fineBytes + overBytes &&
              ReadAll(f.h, m_fine.data(), fineBytes) && ReadAll(f.h, m_overview.data(), overBytes) &&
              TableChecksum() == Get64(h + 64);
    if (ok) {
        // Builds the overview again, in the way FinishTables does, for the comparison below.
        std::vector<tMINMAX> overview(m_overview.size(), tMINMAX{INT16_MAX, INT16_MIN});
        const size_t entries = m_fine.size() / (size_t)channels;
        for (size_t e = 0; ok && e < entries; ++e)
            for (int32_t c = 0; c < channels; ++c) {
                const tMINMAX& v = m_fine[e * channels + c];
                // Build never writes such a cell, and queries would take it for an empty one.
                if (v.lo > v.hi) {
                    ok = false;
                    break;
                }
                Merge(overview[e / m_coarse * channels + c], v);
            }
        ok = ok && memcmp(overview.data(), m_overview.data(), overBytes) == 0;
    }
    if (!ok) {
        m_fine.clear();
        m_overview.clear();
    }
    return ok;
}

// Written under a name of its own and renamed when whole, so that no reader ever sees half a file.
bool CAudioPeaks::Write(const wchar_t* path, const tNKPEAKIDENTITY& id) const
{
    if (!path[0])
        return false;
    wchar_t temp[MAX_PATH + 32];
    // The process and thread ids keep two writers of the same peak file from sharing one temporary
    // name.
    swprintf(temp, MAX_PATH + 32, L"%ls.%lx%lx.tmp", path, GetCurrentProcessId(), GetCurrentThreadId());
    // Temp is longer than MAX_PATH only so that the text fits; a name of that length is refused.
    if (wcslen(temp) >= MAX_PATH)
        return false;
    uint8_t h[NKPEAKFILE_HEADER];
    MakeHeader(h, id, TableChecksum());
    bool ok;
    {
        // The inner scope closes the handle before the rename. The file is opened without sharing,
        // so it could not be moved while still open.
        tFILE f;
        f.h = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f.h == INVALID_HANDLE_VALUE)
            return false;
        ok = WriteAll(f.h, h, sizeof h) && WriteAll(f.h, m_fine.data(), m_fine.size() * sizeof(tMINMAX)) &&
             WriteAll(f.h, m_overview.data(), m_overview.size() * sizeof(tMINMAX));
    }
    // Replaces an older peak file in one step. If that fails, the temporary file is removed below.
    if (ok)
        ok = MoveFileExW(temp, path, MOVEFILE_REPLACE_EXISTING) != 0;
    if (!ok)
        DeleteFileW(temp);
    return ok;
}

// Tries the file beside the media, then the one in the fallback folder, and reads the whole stream
// only when neither fits. Every way out calls progress->End with the result, except the first one,
// where the tables are ready already.
HRESULT CAudioPeaks::Build(uint32_t, INkPeakProgress* progress)
{
    if (m_ready.load(std::memory_order_acquire))
        return S_OK;
    int32_t channels = 0;
    int64_t frames = 0;
    HRESULT hr = m_source->GetFormat(&channels, &frames);
    if (FAILED(hr)) {
        if (progress)
            progress->End(hr);
        return hr;
    }
    // The upper bound matches the 32 vectors of VectorMinMax. Zero frames are allowed and give
    // empty tables.
    if (channels < 1 || channels > 32 || frames < 0) {
        if (progress)
            progress->End(E_FAIL);
        return E_FAIL;
    }
    m_channels = channels;
    m_frames = frames;
    wchar_t beside[MAX_PATH], fallback[MAX_PATH];
    PeakPaths(m_name, beside, fallback);
    // The identity is asked for only when a file is possible, and anything but S_OK means there is
    // none.
    m_hasIdentity = beside[0] && m_source->GetIdentity(&m_identity) == S_OK;
    if (m_hasIdentity) {
        for (const wchar_t* path : {beside, fallback})
            if (Load(path, m_identity, channels, frames)) {
                // The path and m_fromFile are set before m_ready, so whoever sees the tables ready
                // sees these too.
                SetFilePath(path);
                m_fromFile = true;
                m_ready.store(true, std::memory_order_release);
                if (progress)
                    progress->End(S_OK);
                return S_OK;
            }
    }
    hr = Compute(channels, frames, progress);
    // Drops half-filled tables; m_ready stays false and queries keep answering E_PENDING.
    if (FAILED(hr)) {
        m_fine.clear();
        m_overview.clear();
        if (progress)
            progress->End(hr);
        return hr;
    }
    // A folder that cannot be written (a disc, a share) sends the file to the fallback folder; no
    // file at all costs only the next build.
    if (m_hasIdentity) {
        if (Write(beside, m_identity))
            SetFilePath(beside);
        else if (Write(fallback, m_identity))
            SetFilePath(fallback);
    }
    // Published after the attempt to write the file, so GetFilePath already has its answer when
    // IsReady turns to S_OK.
    m_ready.store(true, std::memory_order_release);
    if (progress)
        progress->End(S_OK);
    return S_OK;
}

// Checks that the peak file is still there and matches, and writes it again from memory if not.
// S_FALSE means there is nothing to write: no tables yet, or no identity.
HRESULT CAudioPeaks::Refresh()
{
    if (!m_ready.load(std::memory_order_acquire) || !m_hasIdentity)
        return S_FALSE;
    wchar_t path[MAX_PATH];
    GetFilePath(path, MAX_PATH);
    uint8_t want[NKPEAKFILE_HEADER];
    // Carries the checksum of the tables in memory, so a file with other contents in its header
    // does not match.
    MakeHeader(want, m_identity, TableChecksum());
    if (path[0]) {
        tFILE f;
        f.h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        uint8_t h[NKPEAKFILE_HEADER];
        LARGE_INTEGER size;
        // Compares only size and header; the cells in the file are not read again.
        if (f.h != INVALID_HANDLE_VALUE && GetFileSizeEx(f.h, &size) &&
            (uint64_t)size.QuadPart ==
                NKPEAKFILE_HEADER + (m_fine.size() + m_overview.size()) * sizeof(tMINMAX) &&
            ReadAll(f.h, h, sizeof h) && memcmp(h, want, sizeof h) == 0)
            return S_OK;
    }
    wchar_t beside[MAX_PATH], fallback[MAX_PATH];
    PeakPaths(m_name, beside, fallback);
    if (Write(beside, m_identity)) {
        SetFilePath(beside);
        return S_OK;
    }
    if (Write(fallback, m_identity)) {
        SetFilePath(fallback);
        return S_OK;
    }
    // Neither place could be written, so the path is cleared and no longer names a file that
    // failed the check.
    SetFilePath(nullptr);
    return E_FAIL;
}

// Merges every entry that touches [s0, s1), so the result can reach beyond the range. At 256
// frames per entry, 300 to 1000 gives e0 = 1 and e1 = 4: entries 1 to 3, frames 256 to 1023.
void CAudioPeaks::FromTable(const std::vector<tMINMAX>& table, int64_t framesPerEntry, int64_t s0, int64_t s1,
                            tMINMAX* out) const
{
    const int64_t count = (int64_t)table.size() / m_channels;
    int64_t e0 = s0 / framesPerEntry, e1 = (s1 + framesPerEntry - 1) / framesPerEntry;
    if (e1 > count)
        e1 = count;
    // Takes at least one entry as long as the table has it.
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

// Divides count frames from first into columns and writes one lo, hi pair per channel for each, so
// out must hold columns * channels * 2 values. delivered tells how many columns were filled; the
// rest of out is not touched.
HRESULT CAudioPeaks::GetMinMax(int64_t first, int64_t count, int16_t* out, int32_t columns, int32_t* delivered)
{
    if (delivered)
        *delivered = 0;
    if (!out || columns < 0 || count < 0 || first < 0)
        return E_INVALIDARG;
    if (!m_ready.load(std::memory_order_acquire))
        return E_PENDING;
    // A start beyond the stream is not an error: S_OK with nothing delivered.
    if (columns == 0 || first >= m_frames)
        return S_OK;
    tMINMAX* cells = reinterpret_cast<tMINMAX*>(out);
    const int32_t ch = m_channels;
    // Fine queries read the samples: one read over the whole stretch.
    std::vector<int16_t> raw;
    const int64_t rawFirst = first;
    // The samples are read when a column is narrower than a fine entry: 100000 frames over 800
    // columns are 125 each, below 256. The second test bounds the memory and the length of that
    // read.
    const bool fine = count < (int64_t)columns * m_ratio && count <= kMaxRawFrames;
    if (fine) {
        int64_t n = m_frames - first < count ? m_frames - first : count;
        // A count of 0 still shows the one frame at first, matching the widening of columns below.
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
        // Cut to what arrived, so the loop below stops at the last real sample.
        raw.resize((size_t)((got > 0 ? got : 0) * ch));
    }
    const int64_t overviewFrames = (int64_t)m_ratio * m_coarse;
    int32_t done = 0;
    for (int32_t k = 0; k < columns; ++k) {
        // Multiplying before dividing makes each column begin where the one before ended: 10
        // frames over 4 columns split at 0, 2, 5, 7 and 10.
        int64_t s0 = first + count * k / columns;
        int64_t s1 = first + count * (k + 1) / columns;
        // With more columns than frames some come out empty and are widened to one frame, so
        // neighbours repeat it: 2 frames over 4 columns show frames 0, 0, 1, 1.
        if (s1 <= s0)
            s1 = s0 + 1;
        // Columns beyond the end of the stream are not delivered at all, instead of being shown as
        // silence.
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
                // The source gave fewer frames than asked; a column without a single sample
                // becomes silence below.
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
        } else if (s1 - s0 >= overviewFrames * 2) {
            // The overview is used from two of its entries per column: 32768 frames at 256 frames
            // and 64 entries. Its coarser borders then matter less against the column's width, and
            // far fewer cells are merged.
            FromTable(m_overview, overviewFrames, s0, s1, cell);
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

// Only creates the object, holding one reference for the caller; no audio is read before Build. A
// normal ratio of 0 selects the default, while a negative one is refused.
NKAPI HRESULT NKCALL NkAudioPeak_CreateInstance(INkPeakSource* source, const wchar_t* name, uint32_t, float normalRatio,
                                                float superRatio, int32_t useFile, INkAudioPeaks** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!source)
        return E_INVALIDARG;
    if (normalRatio < 0.0f)
        return E_ABORT;
    CAudioPeaks* peaks = new (std::nothrow)
        CAudioPeaks(source, name, FineFrames(normalRatio), CoarseEntries(superRatio), useFile != 0);
    if (!peaks)
        return E_OUTOFMEMORY;
    *out = peaks;
    return S_OK;
}

// Null or a folder that is too long leaves no fallback. Existing instances follow the change too,
// because PeakPaths reads the folder anew in each Build and Refresh.
NKAPI void NKCALL NkAudioPeak_SetFallbackFolder(const wchar_t* folder)
{
    std::lock_guard<CSrwLock> hold(FolderLock());
    g_fallback[0] = 0;
    if (folder && wcslen(folder) < MAX_PATH)
        wcscpy(g_fallback, folder);
}

// S_OK tells only that the name can have a peak file, not that one exists; fallback may still come
// back empty.
NKAPI HRESULT NKCALL NkAudioPeak_GetFilePaths(const wchar_t* name, wchar_t* beside, wchar_t* fallback)
{
    if (!beside || !fallback)
        return E_POINTER;
    PeakPaths(name, beside, fallback);
    return beside[0] ? S_OK : S_FALSE;
}
