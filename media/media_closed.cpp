// Closed media records: a record's settings, formats, streams and (once asked) its markers'
// snap points without its reader, copied from an open record or kept as bytes and made into a
// record again, none of it touching the file.
#include "media/known_media.h"

#include "framework/mem.h"
#include "nklist.h"

#include <string.h>
#include <wchar.h>

#include <new>

namespace {

// The record's own fields a closed copy keeps.
void CopyHead(const tMEDIA* m, tMEDIA* c)
{
    // Both ways to a closed record end here: Media_CopyClosed passes the open record,
    // Media_LoadClosed the head it has just read. The path is left to the callers, which copy it
    // first.
    c->nTimeFormat = m->nTimeFormat;
    c->tTimecodeIn = m->tTimecodeIn;
    c->tFileTimecodeIn = m->tFileTimecodeIn;
    c->tFileTimecodeOut = m->tFileTimecodeOut;
    c->nVMaj = m->nVMaj;
    c->nVMin = m->nVMin;
    // Example: a record saved with MEDIAF_OFFLINE set comes back without it and with
    // MEDIAF_CHANGED. WriteHead stores the flags unmasked, so this mask also serves the load path.
    c->dwFlags = (m->dwFlags & ~(MEDIAF_OFFLINE | MEDIAF_CONTENTCHANGED)) | MEDIAF_CHANGED;
    c->ftFile = m->ftFile;
    c->bWritable = m->bWritable;
    c->tSubclipStart = m->tSubclipStart;
    c->tSubclipLength = m->tSubclipLength;
    c->bReversed = m->bReversed;
    c->nThumbnailFrame = m->nThumbnailFrame;
    c->dwFileIndexHigh = m->dwFileIndexHigh;
    c->dwFileIndexLow = m->dwFileIndexLow;
    c->nFileSize = m->nFileSize;
}

// A stream copied whole into t becomes the closed record c's: the settings and formats only,
// whatever reads the file or was made from it stays the original's. had: whether the original's
// format pointer was set (it points at the start of the format area).
void CloseStream(tMEDIASTREAM* t, tMEDIA* c, bool had)
{
    // After the bitwise copy t still holds the original's pointers. They have to be replaced
    // before t joins c's list, because from then on Media_Destroy(c) deals with the stream.
    t->pMedia = c;
    t->nStreamId = Stream_NewId();
    // The format area lies directly behind the struct in the same allocation, so t + 1 is its
    // first byte. A copied pFormat would still point into the original's block, hence the pointer
    // is rebuilt from this address.
    uint8_t* area = t->cbFormatArea ? reinterpret_cast<uint8_t*>(t + 1) : nullptr;
    if (t->nType == MEDIASTREAM_AUDIO) {
        t->audio.pInterface = nullptr;
        t->audio.pFormat = had ? reinterpret_cast<WAVEFORMATEX*>(area) : nullptr;
        t->audio.pPeakJob = nullptr;
        t->audio.pPeaks = nullptr;
        t->audio.pLoopResult = nullptr;
        t->audio.loopPcm = {};
        t->audio.bLoopQueued = 0;
    } else if (t->nType == MEDIASTREAM_VIDEO) {
        t->video.pInterface = nullptr;
        t->video.pFormat = had ? reinterpret_cast<BITMAPINFO*>(area) : nullptr;
    }
    t->pObject = nullptr;
    t->pProxyReader = nullptr;
    t->pUsedRanges = nullptr;
    // The proxy flags go together with pProxyReader, since a set flag would promise a reader that
    // the copy does not have.
    t->dwFlags &= ~(STREAMF_PROXY | STREAMF_PROXYBUILDING);
}

bool HasFormat(const tMEDIASTREAM* s)
{
    // The stream type decides which format pointer is read. Streams of the other types count as
    // having none, and Plausible refuses bytes that claim otherwise.
    return s->nType == MEDIASTREAM_AUDIO ? s->audio.pFormat != nullptr
           : s->nType == MEDIASTREAM_VIDEO ? s->video.pFormat != nullptr
                                           : false;
}

// The snap points as a record keeps them; an empty list is known to have none.
NKRESULT SetSnapPoints(tMEDIA* c, const tMEDIASNAPPOINT* points, uint32_t n)
{
    // A null pSnapPoints means the markers were not asked for yet, while an empty list means they
    // were and there are none. So n == 0 still creates a list.
    tNKLIST* list = nullptr;
    if (NK_FAILED(NkList_CreateExZ(&list, sizeof(tMEDIASNAPPOINT), 8, 8, 0, 0, nullptr, nullptr)))
        return NK_E_OUTOFMEMORY;
    // With n == 0 the insert is skipped, so points is not looked at and may be null, as the data
    // of an empty vector can be.
    if (n && NK_FAILED(NkList_InsertList(list, -1, points, static_cast<int32_t>(n)))) {
        NkList_Destroy(list);
        return NK_E_OUTOFMEMORY;
    }
    // The record takes the list over only once it is complete. A failure above leaves c unchanged
    // and nothing for the caller to free.
    c->pSnapPoints = list;
    return NK_S_OK;
}

NKRESULT AddStream(tMEDIA* c, tMEDIASTREAM* t)
{
    // The list is made with the first stream, so a record without streams keeps a null pStreams.
    // The list stores the pointer t itself; on failure t still belongs to the caller, which has to
    // free it.
    if (!c->pStreams && NK_FAILED(NkList_CreateExZ(&c->pStreams, -1, -1, -1, 0, 0, nullptr, nullptr)))
        return NK_E_OUTOFMEMORY;
    return NkList_InsertList(c->pStreams, -1, &t, 1);
}

// ---- bytes ----

constexpr uint32_t kClosedVersion = 2;
// This limit and the two below are tested on saving as well as on loading, so that a record which
// was saved does not fail them when read back.
constexpr uint32_t kMaxStreams = 256;
constexpr uint32_t kMaxFormatArea = 65536 + 1024;
// More than a file's marker list holds (its count is 16 bits, a region gives two).
constexpr uint32_t kMaxSnapPoints = 2 * 65536;
// The size of one point in the bytes, 8 + 4 = 12. The fields are written one by one, so padding
// inside tMEDIASNAPPOINT does not count.
constexpr size_t kSnapPointBytes = sizeof(int64_t) + sizeof(int32_t);

// Appends values as raw memory in the machine's byte order, without alignment or type marks
// between them. Growing the vector can throw std::bad_alloc, which Media_SaveClosed catches around
// the whole write.
class CWriter {
public:
    explicit CWriter(std::vector<uint8_t>* out) : m_out(out) {}
    void Bytes(const void* p, size_t n)
    {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        m_out->insert(m_out->end(), b, b + n);
    }
    // The type of the argument fixes how many bytes are written. Changing a field's type therefore
    // changes the format, and the matching Get has to name a type of the same width.
    template <class T>
    void Put(T v)
    {
        Bytes(&v, sizeof(v));
    }

private:
    std::vector<uint8_t>* m_out;
};

// Reads what CWriter wrote and remembers the first failure: once a read does not fit, Ok() stays
// false. Callers can read a run of fields and check once, before they use any value that sizes or
// indexes something.
class CReader {
public:
    CReader(const uint8_t* p, size_t n) : m_p(p), m_left(n) {}
    bool Bytes(void* to, size_t n)
    {
        // A read that does not fit takes nothing. With 3 bytes left, a 4-byte read fails and
        // leaves all 3, so a later 1-byte read still succeeds although Ok() remains false.
        if (n > m_left)
            return m_ok = false;
        memcpy(to, m_p, n);
        m_p += n;
        m_left -= n;
        return true;
    }
    template <class T>
    T Get()
    {
        // Zeroed first, so a failed read gives 0 instead of an uninitialised value.
        T v{};
        Bytes(&v, sizeof(v));
        return v;
    }
    bool Ok() const { return m_ok; }
    size_t Left() const { return m_left; }

private:
    const uint8_t* m_p;
    size_t m_left;
    bool m_ok = true;
};

// A format area's used part: the areas are sized for the largest format and mostly zero.
uint32_t UsedBytes(const uint8_t* area, uint32_t n)
{
    // Only zeros at the end are dropped. The five bytes 1, 0, 7, 0, 0 give 3, and an area of zeros
    // gives 0.
    while (n && !area[n - 1])
        --n;
    return n;
}

// Whether a stream read from bytes is one a reader could have made: a known type, and a format
// that lies inside its area.
bool Plausible(const tMEDIASTREAM* t, bool had)
{
    if (t->nType != MEDIASTREAM_UNKNOWN && t->nType != MEDIASTREAM_AUDIO && t->nType != MEDIASTREAM_VIDEO &&
        t->nType != MEDIASTREAM_TYPE4 && t->nType != MEDIASTREAM_TYPE5)
        return false;
    // Both numbers may be -1 but no lower. tStart has no limit here and may be negative.
    if (t->nTypeIndex < -1 || t->nTypeIndex > 255 || t->nStreamNumber < -1 || t->nStreamNumber > 255 ||
        t->tLength < 0)
        return false;
    if (!had)
        return true;
    const uint8_t* area = reinterpret_cast<const uint8_t*>(t + 1);
    if (t->nType == MEDIASTREAM_AUDIO) {
        // This test also keeps the subtraction below from wrapping around, since both sides of it
        // are unsigned.
        if (t->cbFormatArea < MEDIA_AUDIOFORMAT_BYTES)
            return false;
        const WAVEFORMATEX* f = reinterpret_cast<const WAVEFORMATEX*>(area);
        return f->nChannels && f->nSamplesPerSec && f->nBlockAlign &&
               static_cast<uint32_t>(f->cbSize) <= t->cbFormatArea - MEDIA_AUDIOFORMAT_BYTES;
    }
    if (t->nType == MEDIASTREAM_VIDEO) {
        if (t->cbFormatArea < sizeof(BITMAPINFOHEADER))
            return false;
        const BITMAPINFOHEADER* h = reinterpret_cast<const BITMAPINFOHEADER*>(area);
        // biSize comes from the bytes, so it has to cover at least the plain header and must not
        // reach past the area that holds it.
        return h->biSize >= sizeof(BITMAPINFOHEADER) && h->biSize <= t->cbFormatArea;
    }
    // A format claimed for a stream that is neither audio nor video. HasFormat never reports one,
    // so no saved record contains it.
    return false;
}

// The record's own fields as bytes, the path first.
void WriteHead(CWriter& w, const tMEDIA* m, uint32_t pathChars)
{
    // The order and widths here are repeated by hand in ReadHead. A change to either needs the
    // other changed too, and a new kClosedVersion so that older bytes are refused.
    w.Put(kClosedVersion);
    w.Put(pathChars);
    // The path goes out without its terminator: 10 characters take 20 bytes with the 2-byte
    // wchar_t of Windows. ReadHead puts the terminator back.
    w.Bytes(m->szPath, pathChars * sizeof(wchar_t));
    w.Put(m->nTimeFormat);
    w.Put(m->tTimecodeIn);
    w.Put(m->tFileTimecodeIn);
    w.Put(m->tFileTimecodeOut);
    w.Put(m->nVMaj);
    w.Put(m->nVMin);
    w.Put(m->dwFlags);
    w.Put(m->ftFile);
    w.Put(m->bWritable);
    w.Put(m->tSubclipStart);
    w.Put(m->tSubclipLength);
    w.Put(m->bReversed);
    w.Put(m->nThumbnailFrame);
    w.Put(m->dwFileIndexHigh);
    w.Put(m->dwFileIndexLow);
    w.Put(m->nFileSize);
}

// The fields WriteHead wrote, into head; false when the bytes hold no record of this version.
bool ReadHead(CReader& r, tMEDIA* head)
{
    const uint32_t version = r.Get<uint32_t>();
    const uint32_t pathChars = r.Get<uint32_t>();
    // pathChars is checked before it is used as a size. Staying below MEDIA_PATH_CHARS leaves room
    // for the terminator written after the path.
    if (!r.Ok() || version != kClosedVersion || !pathChars || pathChars >= MEDIA_PATH_CHARS)
        return false;
    r.Bytes(head->szPath, pathChars * sizeof(wchar_t));
    head->szPath[pathChars] = 0;
    head->nTimeFormat = r.Get<int32_t>();
    head->tTimecodeIn = r.Get<int64_t>();
    head->tFileTimecodeIn = r.Get<int64_t>();
    head->tFileTimecodeOut = r.Get<int64_t>();
    head->nVMaj = r.Get<int32_t>();
    head->nVMin = r.Get<int32_t>();
    head->dwFlags = r.Get<uint32_t>();
    head->ftFile = r.Get<FILETIME>();
    head->bWritable = r.Get<int32_t>();
    head->tSubclipStart = r.Get<int64_t>();
    head->tSubclipLength = r.Get<int64_t>();
    head->bReversed = r.Get<int32_t>();
    head->nThumbnailFrame = r.Get<int64_t>();
    head->dwFileIndexHigh = r.Get<uint32_t>();
    head->dwFileIndexLow = r.Get<uint32_t>();
    head->nFileSize = r.Get<uint64_t>();
    // One check covers all the reads above. The length test refuses a zero inside the path: a
    // count of 5 with a zero as third character gives 2, not 5.
    return r.Ok() && wcsnlen(head->szPath, pathChars) == pathChars;
}

} // namespace

NKRESULT Media_CopyClosed(const tMEDIA* m, tMEDIA** out)
{
    if (!out)
        return NK_E_POINTER;
    *out = nullptr;
    if (!m)
        return NK_E_POINTER;
    tMEDIA* c = Media_Construct();
    if (!c)
        return NK_E_OUTOFMEMORY;
    wcsncpy(c->szPath, m->szPath, MEDIA_PATH_CHARS - 1);
    CopyHead(m, c);
    const int32_t n = Media_GetStreamCount(m);
    for (int32_t i = 0; i < n; ++i) {
        const tMEDIASTREAM* s = Media_GetStream(m, i);
        // Struct and format area are one block, so a single copy takes both and a single Mem_Free
        // releases both.
        const size_t bytes = sizeof(tMEDIASTREAM) + s->cbFormatArea;
        auto* t = static_cast<tMEDIASTREAM*>(Mem_Alloc(bytes));
        if (!t) {
            Media_Destroy(c);
            return NK_E_OUTOFMEMORY;
        }
        memcpy(t, s, bytes);
        CloseStream(t, c, HasFormat(s));
        // A stream that did not get into the list is unknown to c, so it is freed here before
        // Media_Destroy takes the ones already added.
        if (NK_FAILED(AddStream(c, t))) {
            Mem_Free(t);
            Media_Destroy(c);
            return NK_E_OUTOFMEMORY;
        }
    }
    // Without a list the copy gets none either, which keeps "not asked yet" apart from "no
    // points".
    if (const tNKLIST* points = m->pSnapPoints) {
        if (NK_FAILED(SetSnapPoints(c, static_cast<const tMEDIASNAPPOINT*>(points->pItems),
                                    static_cast<uint32_t>(points->nCount)))) {
            Media_Destroy(c);
            return NK_E_OUTOFMEMORY;
        }
    }
    *out = c;
    return NK_S_OK;
}

NKRESULT Media_SaveClosed(const tMEDIA* m, std::vector<uint8_t>* out)
{
    if (!m || !out)
        return NK_E_POINTER;
    out->clear();
    // A path with no terminator within the array gives MEDIA_PATH_CHARS here and is refused below,
    // as an empty one is.
    const uint32_t pathChars = static_cast<uint32_t>(wcsnlen(m->szPath, MEDIA_PATH_CHARS));
    const int32_t n = Media_GetStreamCount(m);
    if (!pathChars || pathChars >= MEDIA_PATH_CHARS || n < 0 || static_cast<uint32_t>(n) > kMaxStreams)
        return NK_E_INVALIDARG;
    try {
        CWriter w(out);
        WriteHead(w, m, pathChars);
        w.Put(static_cast<uint32_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            const tMEDIASTREAM* s = Media_GetStream(m, i);
            if (s->cbFormatArea > kMaxFormatArea)
                return NK_E_INVALIDARG;
            w.Put(s->nType);
            w.Put(s->nTypeIndex);
            w.Put(s->nStreamNumber);
            w.Put(s->tStart);
            w.Put(s->tLength);
            w.Put(s->dwFlags);
            // Only whether there was a format is stored, since the pointer means nothing outside
            // this process run. CloseStream rebuilds it on loading.
            w.Put(static_cast<uint8_t>(HasFormat(s)));
            // Media_LoadClosed branches on the type in the same way, which is why nType goes out
            // before these fields.
            if (s->nType == MEDIASTREAM_AUDIO) {
                w.Bytes(s->audio.abChannelDesc, sizeof(s->audio.abChannelDesc));
                w.Put(s->audio.nSampleCount);
                w.Put(s->audio.bPeaksUnavailable);
                w.Put(s->audio.bDecodeToPcm);
                w.Put(s->audio.wBitsPerSample);
            } else if (s->nType == MEDIASTREAM_VIDEO) {
                w.Put(s->video.desc);
                w.Put(s->video.nFrameCount);
            }
            const uint8_t* area = reinterpret_cast<const uint8_t*>(s + 1);
            const uint32_t used = s->cbFormatArea ? UsedBytes(area, s->cbFormatArea) : 0;
            // Both sizes are needed: the full one for the allocation on loading, the used one for
            // the bytes that follow. An area of 100 bytes whose last nonzero byte is at index 17
            // stores 100, 18 and then 18 bytes.
            w.Put(s->cbFormatArea);
            w.Put(used);
            w.Bytes(area, used);
        }
        // The snap points where they were asked for: a first paint of the events needs no file.
        const tNKLIST* points = m->pSnapPoints;
        const uint32_t count = points ? static_cast<uint32_t>(points->nCount) : 0;
        if (count > kMaxSnapPoints)
            return NK_E_INVALIDARG;
        w.Put(static_cast<uint8_t>(points != nullptr));
        if (points) {
            w.Put(count);
            const auto* p = static_cast<const tMEDIASNAPPOINT*>(points->pItems);
            for (uint32_t i = 0; i < count; ++i) {
                w.Put(p[i].tTime);
                w.Put(p[i].nKind);
            }
        }
    } catch (const std::bad_alloc&) {
        out->clear();
        return NK_E_OUTOFMEMORY;
    }
    return NK_S_OK;
}

bool Media_PeekClosed(const uint8_t* bytes, size_t size, std::wstring* path, tCLOSEDFILE* file)
{
    if (!bytes)
        return false;
    CReader r(bytes, size);
    tMEDIA head = {};
    // Only the head is read, so a true result says nothing about the streams behind it;
    // Media_LoadClosed may still refuse the same bytes.
    if (!ReadHead(r, &head))
        return false;
    if (path)
        path->assign(head.szPath);
    if (file) {
        file->written = head.ftFile;
        // The high half is widened before the shift, since shifting a 32-bit value by 32 is
        // undefined. High 1 and low 2 give 0x100000002.
        file->id = (static_cast<uint64_t>(head.dwFileIndexHigh) << 32) | head.dwFileIndexLow;
        file->size = head.nFileSize;
    }
    return true;
}

NKRESULT Media_LoadClosed(const uint8_t* bytes, size_t size, tMEDIA** out)
{
    if (!out)
        return NK_E_POINTER;
    *out = nullptr;
    if (!bytes)
        return NK_E_BADDATA;
    CReader r(bytes, size);
    tMEDIA head = {};
    if (!ReadHead(r, &head))
        return NK_E_BADDATA;
    const uint32_t n = r.Get<uint32_t>();
    if (!r.Ok() || n > kMaxStreams)
        return NK_E_BADDATA;
    tMEDIA* c = Media_Construct();
    if (!c)
        return NK_E_OUTOFMEMORY;
    wcscpy(c->szPath, head.szPath);
    CopyHead(&head, c);
    NKRESULT hr = NK_S_OK;
    for (uint32_t i = 0; i < n && NK_SUCCEEDED(hr); ++i) {
        tMEDIASTREAM s = {};
        s.nKind = 9;
        s.nType = r.Get<int32_t>();
        s.nTypeIndex = r.Get<int32_t>();
        s.nStreamNumber = r.Get<int32_t>();
        s.tStart = r.Get<int64_t>();
        s.tLength = r.Get<int64_t>();
        s.dwFlags = r.Get<uint32_t>();
        const bool had = r.Get<uint8_t>() != 0;
        if (s.nType == MEDIASTREAM_AUDIO) {
            r.Bytes(s.audio.abChannelDesc, sizeof(s.audio.abChannelDesc));
            s.audio.nSampleCount = r.Get<int64_t>();
            s.audio.bPeaksUnavailable = r.Get<int32_t>();
            s.audio.bDecodeToPcm = r.Get<int32_t>();
            s.audio.wBitsPerSample = r.Get<uint16_t>();
        } else if (s.nType == MEDIASTREAM_VIDEO) {
            s.video.desc = r.Get<tVIDEOFORMATDESC>();
            s.video.nFrameCount = r.Get<int64_t>();
        }
        s.cbFormatArea = r.Get<uint32_t>();
        const uint32_t used = r.Get<uint32_t>();
        // All checks come before the allocation: the area limit bounds its size, used within the
        // area bounds the copy into it, and used within what is left makes that copy succeed.
        if (!r.Ok() || s.cbFormatArea > kMaxFormatArea || used > s.cbFormatArea || used > r.Left()) {
            hr = NK_E_BADDATA;
            break;
        }
        auto* t = static_cast<tMEDIASTREAM*>(Mem_Alloc(sizeof(tMEDIASTREAM) + s.cbFormatArea));
        if (!t) {
            hr = NK_E_OUTOFMEMORY;
            break;
        }
        *t = s;
        r.Bytes(t + 1, used);
        // Runs on the finished block because it reads the format inside the area. The stream is
        // not in the list yet, so a refusal frees it directly.
        if (!Plausible(t, had)) {
            Mem_Free(t);
            hr = NK_E_BADDATA;
            break;
        }
        CloseStream(t, c, had);
        if (NK_FAILED(AddStream(c, t))) {
            Mem_Free(t);
            hr = NK_E_OUTOFMEMORY;
        }
    }
    if (NK_SUCCEEDED(hr) && r.Get<uint8_t>()) {
        const uint32_t count = r.Get<uint32_t>();
        // The count is held against the bytes that are left before the vector is sized: 120 bytes
        // allow at most 10 points. A false count therefore cannot ask for a huge allocation.
        if (!r.Ok() || count > kMaxSnapPoints || count > r.Left() / kSnapPointBytes) {
            hr = NK_E_BADDATA;
        } else {
            std::vector<tMEDIASNAPPOINT> points;
            try {
                points.resize(count);
            } catch (const std::bad_alloc&) {
                Media_Destroy(c);
                return NK_E_OUTOFMEMORY;
            }
            for (tMEDIASNAPPOINT& p : points) {
                p.tTime = r.Get<int64_t>();
                p.nKind = r.Get<int32_t>();
            }
            // In time order and of the kinds markers give, as the file's own list makes them.
            for (uint32_t i = 0; i < count && NK_SUCCEEDED(hr); ++i)
                if (points[i].nKind < MEDIASNAP_MARKER || points[i].nKind > MEDIASNAP_REGIONEND ||
                    (i && points[i].tTime < points[i - 1].tTime))
                    hr = NK_E_BADDATA;
            if (NK_SUCCEEDED(hr) && r.Ok())
                hr = SetSnapPoints(c, points.data(), count);
        }
    }
    // The bytes must be used up exactly. This also catches a missing snap point byte, which reads
    // as 0 and would otherwise pass for "not asked".
    if (NK_SUCCEEDED(hr) && (r.Left() || !r.Ok()))
        hr = NK_E_BADDATA;
    if (NK_FAILED(hr)) {
        // Streams added so far belong to c and go with it, so the caller gets either a whole
        // record or a null *out.
        Media_Destroy(c);
        return hr;
    }
    *out = c;
    return NK_S_OK;
}
