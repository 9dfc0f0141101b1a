// The range metadata object and the list streams it hands out.
#include "framework/range_metadata.h"

#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <new>
#include <vector>

#include "framework/command_marker_text.h"
#include "framework/mem.h"

namespace {

// The stream has no list (the object that made it is gone, or it never had one), or a seek ran past
// its last record.
constexpr HRESULT kNoList = static_cast<HRESULT>(0x800A0026);
// Returned when no stream of the wanted kind exists, or no summary record has the wanted id.
constexpr HRESULT kAbsent = static_cast<HRESULT>(0x8004E00A);

// The bit of an entry's wFlags that makes it a region, with a length that counts, rather than a
// point.
constexpr uint32_t kRegionFlag = 0x1;
constexpr int32_t kTypeChars = 260;
constexpr int32_t kParameterChars = 520;
// Names longer than this are not names: the rest is left out.
constexpr size_t kMostTextChars = 32767;

uint32_t Le32(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

void Put32(uint8_t* p, uint32_t v)
{
    memcpy(p, &v, 4);
}

// Copied bytewise because the records are packed: the 8-byte position sits at offset 4, where a
// direct store could be misaligned.
void Put64(uint8_t* p, int64_t v)
{
    memcpy(p, &v, 8);
}

// The bytes a text takes: (characters + 1) x 2, or 0 for an empty one.
uint32_t TextBytes(const wchar_t* text)
{
    const size_t n = text ? wcsnlen(text, kMostTextChars) : 0;
    return n ? static_cast<uint32_t>((n + 1) * 2) : 0;
}

// The byte count comes from TextBytes. The terminator is written here and not copied, because a
// text cut at kMostTextChars has none at that place. "abc" takes 8 bytes: 6 copied and 2 zeros.
// With 0 bytes the text is not touched and may be null.
void PutText(uint8_t* p, const wchar_t* text, uint32_t bytes)
{
    if (!bytes)
        return;
    memcpy(p, text, bytes - 2);
    p[bytes - 2] = p[bytes - 1] = 0;
}

struct tRANGE {
    int64_t start;
    int64_t length;

    bool Takes(const _nkmarker* m) const
    {
        // A start and length of 0 mean no restriction, not an empty range.
        if (start == 0 && length == 0)
            return true;
        // Both ends belong to the range: start 100 and length 50 take positions 100 to 150.
        const int64_t end = start + length;
        if (m->nPosition < start || m->nPosition > end)
            return false;
        if (m->wFlags & kRegionFlag) {
            // A region must lie wholly inside. In the range 100 to 150, one at 140 with length 20
            // ends at 160 and is left out, though it begins inside.
            const int64_t last = m->nPosition + m->nLength;
            return last >= start && last <= end;
        }
        return true;
    }
};

const _nkmarker* MarkerAt(const tNKLIST* list, int32_t i)
{
    return static_cast<_nkmarker* const*>(list->pItems)[i];
}

// A new block of the list, placed at its end.
NKRESULT Append(tNKLIST* list, uint32_t bytes, uint8_t** record)
{
    void* block = nullptr;
    // The list allocates the block and places it in a second step. The caller gets the pointer
    // only after both succeed, and fills the record while it is already in the list, so its full
    // size must be known beforehand.
    NKRESULT hr = NkList_AllocItem(list, static_cast<int32_t>(bytes), &block);
    if (NK_FAILED(hr))
        return hr;
    hr = NkList_InsertList(list, -1, nullptr, -1);
    if (NK_FAILED(hr)) {
        NkList_DeleteList(list, -1, -1, 1);
        return hr;
    }
    *record = static_cast<uint8_t*>(block);
    return NK_S_OK;
}

// Record layout: fixed size at 0, position at 4, length at 12, region mark at 20, name bytes at
// 24, then the name. CListStream::TakeRecord reads the name bytes back to find the record's size,
// so the two must change together.
NKRESULT AddMarker(tNKLIST* list, const _nkmarker* m, int64_t start)
{
    const bool region = (m->wFlags & kRegionFlag) != 0;
    const uint32_t name = TextBytes(m->szName);
    uint8_t* r = nullptr;
    NKRESULT hr = Append(list, NKRANGEMETA_MARKERBYTES + name, &r);
    if (NK_FAILED(hr))
        return hr;
    Put32(r, NKRANGEMETA_MARKERBYTES);
    // Positions are stored relative to the range: 130 in a range starting at 100 becomes 30.
    Put64(r + 4, m->nPosition - start);
    // A plain marker gets length 0 whatever its nLength holds.
    Put64(r + 12, region ? m->nLength : 0);
    Put32(r + 20, region ? 1 : 0);
    Put32(r + 24, name);
    PutText(r + NKRANGEMETA_MARKERBYTES, m->szName, name);
    return NK_S_OK;
}

NKRESULT AddCommand(tNKLIST* list, const _nkmarker* m, int64_t start)
{
    wchar_t type[kTypeChars], parameter[kParameterChars];
    // One command text becomes two, type and parameter. They are stored back to back, so a reader
    // finds the parameter by adding the type's byte count at 20 to the fixed size.
    CommandMarker_SplitText(type, kTypeChars, parameter, kParameterChars, m->pszSecond);
    const uint32_t typeBytes = TextBytes(type), parameterBytes = TextBytes(parameter);
    uint8_t* r = nullptr;
    NKRESULT hr = Append(list, NKRANGEMETA_COMMANDBYTES + typeBytes + parameterBytes, &r);
    if (NK_FAILED(hr))
        return hr;
    Put32(r, NKRANGEMETA_COMMANDBYTES);
    Put64(r + 4, m->nPosition - start);
    Put64(r + 12, m->nLength);
    Put32(r + 20, typeBytes);
    Put32(r + 24, parameterBytes);
    PutText(r + NKRANGEMETA_COMMANDBYTES, type, typeBytes);
    PutText(r + NKRANGEMETA_COMMANDBYTES + typeBytes, parameter, parameterBytes);
    return NK_S_OK;
}

// Has no text, so these records share one size. The same frame rate is repeated in each of them.
NKRESULT AddKeyframe(tNKLIST* list, const _nkmarker* m, int64_t start, double rate)
{
    uint8_t* r = nullptr;
    NKRESULT hr = Append(list, NKRANGEMETA_KEYFRAMEBYTES, &r);
    if (NK_FAILED(hr))
        return hr;
    Put32(r, NKRANGEMETA_KEYFRAMEBYTES);
    Put64(r + 4, m->nPosition - start);
    memcpy(r + 12, &rate, 8);
    return NK_S_OK;
}

// The id at 4 and the text bytes at 8 are what GetSummaryText searches and reads; TakeRecord uses
// the byte count too.
NKRESULT AddSummary(tNKLIST* list, const tPROJECTSUMMARYITEM& item)
{
    const uint32_t text = TextBytes(item.pszText);
    uint8_t* r = nullptr;
    NKRESULT hr = Append(list, NKRANGEMETA_SUMMARYBYTES + text, &r);
    if (NK_FAILED(hr))
        return hr;
    Put32(r, NKRANGEMETA_SUMMARYBYTES);
    Put32(r + 4, item.dwId);
    Put32(r + 8, text);
    PutText(r + NKRANGEMETA_SUMMARYBYTES, item.pszText, text);
    return NK_S_OK;
}

NKRESULT NewList(tNKLIST** list)
{
    return NkList_CreateExZ(list, 4, NKLIST_DEFAULT, NKLIST_DEFAULT, NKLIST_HEAP, 0, nullptr, nullptr);
}

// The entries of one source list (or two, merged by position) that the range takes.
std::vector<const _nkmarker*> Taken(const tNKLIST* first, const tNKLIST* second, const tRANGE& range)
{
    // Holds pointers to the source lists' own entries, so those must stay alive until the records
    // have been written.
    std::vector<const _nkmarker*> out;
    for (const tNKLIST* list : {first, second})
        for (int32_t i = 0; list && i < list->nCount; ++i)
            if (const _nkmarker* m = MarkerAt(list, i); m && range.Takes(m))
                out.push_back(m);
    // A single list keeps its own order. With two, the stable sort leaves entries of the first
    // list ahead of those of the second at the same position.
    if (first && second)
        std::stable_sort(out.begin(), out.end(),
                         [](const _nkmarker* a, const _nkmarker* b) { return a->nPosition < b->nPosition; });
    return out;
}

} // namespace

// ---- CListStream ----

CListStream::CListStream(int32_t kind, tNKLIST* list)
    : m_refs(1), m_kind(kind), m_list(list), m_index(-1), m_offset(0), m_header{}, m_record(nullptr),
      m_recordSize(0), m_held(nullptr)
{
    // The third header word, the record count, is filled in by Transfer when the header is read.
    // The starting index of -1 means that the header comes next.
    Put32(m_header, NKRANGEMETA_HEADERBYTES);
    Put32(m_header + 4, NKRANGEMETA_STREAMKIND);
}

HRESULT STDMETHODCALLTYPE CListStream::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IStream) && !IsEqualIID(iid, IID_ISequentialStream))
        return E_NOINTERFACE;
    *out = static_cast<IStream*>(this);
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE CListStream::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_refs));
}

ULONG STDMETHODCALLTYPE CListStream::Release()
{
    const LONG left = InterlockedDecrement(&m_refs);
    if (left == 0) {
        // The object was built in a Mem_Alloc block, so it is destroyed by hand and freed with
        // Mem_Free; delete would use the wrong heap. The count is kept in a local because the
        // member is gone by then.
        this->~CListStream();
        Mem_Free(this);
    }
    return static_cast<ULONG>(left);
}

int32_t CListStream::RecordCount() const
{
    return m_list ? m_list->nCount : 0;
}

// Loads the record at m_index, which must be within the list. If that record is the one already
// held, it has been used up: the index moves on and E_FAIL is returned, and Transfer's next round
// loads the following record or stops at the end.
HRESULT CListStream::TakeRecord()
{
    const uint8_t* item = static_cast<const uint8_t*>(static_cast<void* const*>(m_list->pItems)[m_index]);
    m_offset = 0;
    if (item == m_held) {
        ++m_index;
        m_record = nullptr;
        m_recordSize = 0;
        return E_FAIL;
    }
    m_held = item;
    m_record = item;
    // The size is the fixed part plus the text bytes stored in the record, at the offsets the Add
    // functions write. A marker named "abc" adds 8.
    switch (m_kind) {
    case LISTSTREAM_MARKERS: m_recordSize = NKRANGEMETA_MARKERBYTES + Le32(item + 24); break;
    case LISTSTREAM_COMMANDS: m_recordSize = NKRANGEMETA_COMMANDBYTES + Le32(item + 20) + Le32(item + 24); break;
    case LISTSTREAM_KEYFRAMES: m_recordSize = NKRANGEMETA_KEYFRAMEBYTES; break;
    default: m_recordSize = NKRANGEMETA_SUMMARYBYTES + Le32(item + 8); break;
    }
    return S_OK;
}

// Moves up to count bytes across header and records. Index, offset and record persist between
// calls, so a caller may read in pieces of whatever size and continue in mid-record.
HRESULT CListStream::Transfer(uint8_t* buffer, ULONG count, ULONG* done)
{
    // Stays the result when the loop moves nothing, which happens for a count of 0 or when the
    // index is already past the last record.
    HRESULT hr = E_INVALIDARG;
    ULONG moved = 0;
    // Copies (or skips, without a buffer) what the piece has left.
    auto take = [&](const uint8_t* piece, uint32_t size) {
        // Limited by both sides: a 40-byte piece at offset 30 with 100 bytes still wanted gives
        // 10.
        const ULONG n = std::min<ULONG>(size - m_offset, count - moved);
        if (buffer)
            memcpy(buffer + moved, piece + m_offset, n);
        moved += n;
        m_offset += n;
        return S_OK;
    };
    while (moved < count) {
        if (m_index < 0) {
            Put32(m_header + 8, static_cast<uint32_t>(RecordCount()));
            hr = take(m_header, NKRANGEMETA_HEADERBYTES);
            // The first record is taken as soon as the header is complete. An empty list leaves
            // the index at 0, which equals the count and ends the loop.
            if (m_offset == NKRANGEMETA_HEADERBYTES) {
                m_index = 0;
                m_offset = 0;
                m_record = nullptr;
                if (m_index < RecordCount())
                    hr = TakeRecord();
            }
            continue;
        }
        if (m_index >= RecordCount())
            break;
        // A finished record goes through TakeRecord, whose E_FAIL is normally overwritten in the
        // next round. After the last record it remains, so a read reaching beyond it returns
        // E_FAIL along with the bytes it did move.
        hr = m_record && m_offset < m_recordSize ? take(m_record, m_recordSize) : TakeRecord();
    }
    *done = moved;
    return hr;
}

HRESULT STDMETHODCALLTYPE CListStream::Read(void* buffer, ULONG count, ULONG* read)
{
    if (read)
        *read = 0;
    // Transfer takes a null buffer as a request to skip, so it has to be refused here.
    if (!buffer)
        return E_INVALIDARG;
    if (!m_list)
        return kNoList;
    ULONG done = 0;
    HRESULT hr = Transfer(static_cast<uint8_t*>(buffer), count, &done);
    if (read)
        *read = done;
    return hr;
}

HRESULT STDMETHODCALLTYPE CListStream::Seek(LARGE_INTEGER offset, DWORD origin, ULARGE_INTEGER* position)
{
    if (!m_list)
        return kNoList;
    HRESULT hr = S_OK;
    switch (origin) {
    // The offset is not used for this origin: the stream goes back to its header.
    case STREAM_SEEK_SET:
        m_index = -1;
        m_offset = 0;
        m_record = nullptr;
        // Needed for rereading: in a list with one record, the old pointer would equal that record
        // and TakeRecord would step over it as used up.
        m_held = nullptr;
        break;
    case STREAM_SEEK_END:
        m_index = RecordCount();
        m_offset = 0;
        m_record = nullptr;
        break;
    case STREAM_SEEK_CUR: {
        // Skipping works forwards only; going back means seeking to the start and skipping from
        // there.
        if (offset.QuadPart < 0)
            return E_INVALIDARG;
        // A skip from the header passes the header's bytes first, as a read would.
        const ULONG want = offset.QuadPart > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<ULONG>(offset.QuadPart);
        ULONG done = 0;
        (void)Transfer(nullptr, want, &done);
        // The stream has still moved as far as it could when this error is returned.
        if (done < want || offset.QuadPart > 0xFFFFFFFFll)
            hr = kNoList;
        break;
    }
    default:
        return STG_E_INVALIDFUNCTION;
    }
    // Reports the record index, not a byte offset. The header and the first record both give 0.
    if (position)
        position->QuadPart = static_cast<ULONGLONG>(m_index < 0 ? 0 : m_index);
    return hr;
}

// ---- CRangeMetadata ----

CRangeMetadata::CRangeMetadata() : m_refs(1), m_lists{}, m_streams{} {}

HRESULT STDMETHODCALLTYPE CRangeMetadata::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_INkRangeMetadata))
        return E_NOINTERFACE;
    *out = static_cast<INkRangeMetadata*>(this);
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE CRangeMetadata::AddRef()
{
    return static_cast<ULONG>(++m_refs);
}

ULONG STDMETHODCALLTYPE CRangeMetadata::Release()
{
    const LONG left = --m_refs;
    if (left == 0) {
        // Streams and lists go first, while the members are still valid; then the object is
        // destroyed and its Mem_Alloc block freed.
        CRangeMetadata_Destroy(this);
        this->~CRangeMetadata();
        Mem_Free(this);
    }
    return static_cast<ULONG>(left);
}

namespace {

// The caller gets its own reference, but to the one stream of that kind. Callers therefore share
// its read position and should seek to the start before reading.
HRESULT StreamOf(CListStream* stream, IStream** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!stream)
        return kAbsent;
    return stream->QueryInterface(IID_IStream, reinterpret_cast<void**>(out));
}

} // namespace

HRESULT STDMETHODCALLTYPE CRangeMetadata::GetMarkerStream(IStream** out)
{
    return StreamOf(m_streams[LISTSTREAM_MARKERS], out);
}

HRESULT STDMETHODCALLTYPE CRangeMetadata::GetCommandMarkerStream(IStream** out)
{
    return StreamOf(m_streams[LISTSTREAM_COMMANDS], out);
}

HRESULT STDMETHODCALLTYPE CRangeMetadata::GetKeyframeStream(IStream** out)
{
    return StreamOf(m_streams[LISTSTREAM_KEYFRAMES], out);
}

HRESULT STDMETHODCALLTYPE CRangeMetadata::GetSummaryStream(IStream** out)
{
    return StreamOf(m_streams[LISTSTREAM_SUMMARY], out);
}

HRESULT STDMETHODCALLTYPE CRangeMetadata::GetSummaryText(uint32_t id, wchar_t* buffer, int32_t size)
{
    if (!buffer || size <= 0)
        return E_INVALIDARG;
    // Emptied before the search, so the caller has a valid string even when the id is not found.
    buffer[0] = 0;
    const tNKLIST* list = m_lists[LISTSTREAM_SUMMARY];
    for (int32_t i = 0; list && i < list->nCount; ++i) {
        const uint8_t* r = static_cast<const uint8_t*>(static_cast<void* const*>(list->pItems)[i]);
        if (Le32(r + 4) != id)
            continue;
        const uint32_t chars = Le32(r + 8) / 2;
        // Leaves out the stored terminator and cuts to the buffer without an error: "abc" is
        // stored as 8 bytes or 4 characters, so 3 are copied, or 2 into a buffer of 3.
        const uint32_t n = std::min<uint32_t>(chars ? chars - 1 : 0, static_cast<uint32_t>(size - 1));
        memcpy(buffer, r + NKRANGEMETA_SUMMARYBYTES, n * sizeof(wchar_t));
        buffer[n] = 0;
        return S_OK;
    }
    return kAbsent;
}

// Passes a null block through, so CRangeMetadata_Create needs one check for the allocation and the
// construction.
CRangeMetadata* CRangeMetadata_Construct(void* memory)
{
    return memory ? new (memory) CRangeMetadata() : nullptr;
}

// Clears the pointers as it goes, so the object can be filled again. Both the last Release and the
// start of CRangeMetadata_Collect rely on that.
void CRangeMetadata_Destroy(CRangeMetadata* meta)
{
    if (!meta)
        return;
    for (int32_t k = 0; k < LISTSTREAM_KINDS; ++k) {
        if (CListStream* s = meta->m_streams[k]) {
            // A stream someone still holds must not read the list freed below.
            s->DetachList();
            s->Release();
            meta->m_streams[k] = nullptr;
        }
        NkList_Destroy(meta->m_lists[k]);
        meta->m_lists[k] = nullptr;
    }
}

// Replaces whatever the object held. A failure part-way leaves the kinds finished so far in place,
// to be freed by the next CRangeMetadata_Destroy. The range filters markers, regions, commands and
// keyframes, but not the summary.
NKRESULT CRangeMetadata_Collect(CRangeMetadata* meta, const tNKLIST* markers, const tNKLIST* regions,
                                const tNKLIST* commandMarkers, const tNKLIST* keyframes,
                                const tPROJECTSUMMARY* summary, int64_t start, int64_t length, double frameRate)
{
    if (!meta)
        return NK_E_POINTER;
    const tRANGE range = {start, length};
    CRangeMetadata_Destroy(meta);
    for (int32_t kind = 0; kind < LISTSTREAM_KINDS; ++kind) {
        const bool given = kind == LISTSTREAM_MARKERS    ? (markers || regions)
                           : kind == LISTSTREAM_COMMANDS ? commandMarkers != nullptr
                           : kind == LISTSTREAM_KEYFRAMES ? keyframes != nullptr
                                                          : summary != nullptr;
        tNKLIST* list = nullptr;
        if (given) {
            NKRESULT hr = NewList(&list);
            if (NK_FAILED(hr))
                return hr;
            // Stored before it is filled, so the object already owns the list if adding a record
            // fails.
            meta->m_lists[kind] = list;
            // Growing the vector in Taken can throw; the exception is turned into a result code
            // here instead of reaching the caller.
            try {
                if (kind == LISTSTREAM_SUMMARY) {
                    for (int32_t i = 0; i < summary->nCount && summary->pItems && NK_SUCCEEDED(hr); ++i)
                        if (summary->pItems[i].pszText && summary->pItems[i].pszText[0])
                            hr = AddSummary(list, summary->pItems[i]);
                } else {
                    const tNKLIST* a = kind == LISTSTREAM_MARKERS    ? markers
                                       : kind == LISTSTREAM_COMMANDS ? commandMarkers
                                                                      : keyframes;
                    const tNKLIST* b = kind == LISTSTREAM_MARKERS ? regions : nullptr;
                    for (const _nkmarker* m : Taken(a, b, range)) {
                        hr = kind == LISTSTREAM_MARKERS    ? AddMarker(list, m, start)
                             : kind == LISTSTREAM_COMMANDS ? AddCommand(list, m, start)
                                                            : AddKeyframe(list, m, start, frameRate);
                        if (NK_FAILED(hr))
                            break;
                    }
                }
            } catch (const std::bad_alloc&) {
                hr = NK_E_OUTOFMEMORY;
            }
            if (NK_FAILED(hr))
                return hr;
        }
        // A stream is made even for a kind without a source. Its list is null, so reading it gives
        // kNoList, while kAbsent means that there is no stream at all.
        void* block = Mem_Alloc(sizeof(CListStream));
        if (!block)
            return NK_E_FAIL;
        // The stream's initial reference belongs to the metadata object, which gives it up in
        // CRangeMetadata_Destroy.
        meta->m_streams[kind] = new (block) CListStream(kind, list);
    }
    return NK_S_OK;
}

NKRESULT CRangeMetadata_Create(const tNKLIST* markers, const tNKLIST* regions, const tNKLIST* commandMarkers,
                               const tNKLIST* keyframes, const tPROJECTSUMMARY* summary, int64_t start, int64_t length,
                               double frameRate, CRangeMetadata** out)
{
    if (!out)
        return NK_E_POINTER;
    *out = nullptr;
    void* block = Mem_Alloc(sizeof(CRangeMetadata));
    CRangeMetadata* meta = CRangeMetadata_Construct(block);
    if (!meta)
        return NK_E_OUTOFMEMORY;
    NKRESULT hr = CRangeMetadata_Collect(meta, markers, regions, commandMarkers, keyframes, summary, start, length,
                                         frameRate);
    if (NK_FAILED(hr)) {
        // Drops the one reference from construction, which also frees the lists and streams
        // collected before the failure. On success that reference passes to the caller.
        meta->Release();
        return hr;
    }
    *out = meta;
    return NK_S_OK;
}
