// The range metadata handed to a file writer: for one time range, the markers and regions, the
// command markers, the keyframes and the summary texts, collected into four lists and handed out as
// read-only streams of records (nkrangemeta.h gives the layout). Built, collected once and given
// on; it lives until its last Release. One thread at a time (its count is plain); the streams count
// with interlocked operations.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <stdint.h>

#include "include/marker.h"
#include "include/project.h"
#include "nklist.h"
#include "nkrangemeta.h"
#include "result.h"

// The kinds of list stream; they differ only in how a record is sized.
enum : int32_t {
    LISTSTREAM_MARKERS = 0,
    LISTSTREAM_COMMANDS = 1,
    LISTSTREAM_KEYFRAMES = 2,
    LISTSTREAM_SUMMARY = 3,
    LISTSTREAM_KINDS = 4,
};

// The stream of one list: its 12-byte header, then the records in list order. Read and Seek work;
// the other operations answer 0x80004001.
class CListStream final : public IStream {
public:
    CListStream(int32_t kind, tNKLIST* list);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // 0 after a copy or after taking a record; 0x80004005 when the read ran into the stream's end;
    // 0x80070057 for a null buffer or when nothing could be read (a count of 0, or at the end);
    // 0x800A0026 without a list.
    HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG count, ULONG* read) override;
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    // Origin 0 rewinds to the header (the offset ignored), 2 moves past the last record, 1 skips
    // bytes as Read would (0x800A0026 past the end). The new position is the record index.
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER offset, DWORD origin, ULARGE_INTEGER* position) override;
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

    // The object that made the stream frees the list: the stream then has none.
    void DetachList() { m_list = nullptr; }

private:
    ~CListStream() = default;
    // Takes record index as the current one; refuses (0x80004005, moving the index on) the record
    // it already holds.
    HRESULT TakeRecord();
    int32_t RecordCount() const;
    // Read's walk (copying into buffer, or skipping when it is null): the last step's result.
    HRESULT Transfer(uint8_t* buffer, ULONG count, ULONG* done);

    volatile LONG m_refs;
    int32_t m_kind;
    tNKLIST* m_list;        // read, not owned
    int32_t m_index;        // -1 while in the header
    uint32_t m_offset;      // in the current piece
    uint8_t m_header[NKRANGEMETA_HEADERBYTES];
    const uint8_t* m_record;
    uint32_t m_recordSize;
    const void* m_held;     // the record taken last
};

class CRangeMetadata final : public INkRangeMetadata {
public:
    CRangeMetadata();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    // At 0 the streams are released, the lists freed and the object's block given back.
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetMarkerStream(IStream** out) override;
    HRESULT STDMETHODCALLTYPE GetCommandMarkerStream(IStream** out) override;
    HRESULT STDMETHODCALLTYPE GetKeyframeStream(IStream** out) override;
    HRESULT STDMETHODCALLTYPE GetSummaryText(uint32_t id, wchar_t* buffer, int32_t size) override;
    HRESULT STDMETHODCALLTYPE GetSummaryStream(IStream** out) override;

    LONG m_refs;
    tNKLIST* m_lists[LISTSTREAM_KINDS];       // heap lists of records, or null
    CListStream* m_streams[LISTSTREAM_KINDS];  // one reference each, or null
};

// Makes the object in a zero-filled Mem_Alloc block of sizeof(CRangeMetadata) (one reference);
// the object, or null for no memory.
CRangeMetadata* CRangeMetadata_Construct(void* memory);
// Collects for the range [start, start + length] (both 0: everything) the entries of each list
// given, markers and regions into the one markers stream in order of position. Any list may be null.
// A region counts only when it also ends inside the range. 0, or the first failure (the object is
// then destroyed by the caller).
[[nodiscard]] NKRESULT CRangeMetadata_Collect(CRangeMetadata* meta, const tNKLIST* markers, const tNKLIST* regions,
                                              const tNKLIST* commandMarkers, const tNKLIST* keyframes,
                                              const tPROJECTSUMMARY* summary, int64_t start, int64_t length,
                                              double frameRate);
// Releases the four streams and frees the four lists; the block stays the caller's.
void CRangeMetadata_Destroy(CRangeMetadata* meta);
// Construct and Collect in a block of its own: the object with one reference, or the failure.
[[nodiscard]] NKRESULT CRangeMetadata_Create(const tNKLIST* markers, const tNKLIST* regions,
                                             const tNKLIST* commandMarkers, const tNKLIST* keyframes,
                                             const tPROJECTSUMMARY* summary, int64_t start, int64_t length,
                                             double frameRate, CRangeMetadata** out);
