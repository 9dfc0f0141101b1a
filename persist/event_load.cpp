#include "persist/event_load.h"

#include "persist/chunk_ids.h"
#include "persist/pointer_table.h"

#include "framework/parallel.h"

#include "model/event.h"
#include "model/segments.h"
#include "model/project.h"
#include "model/record_pool.h"
#include "model/track.h"
#include "nkriff.h"

#include <string.h>
#include <algorithm>
#include <new>

uint64_t CEventListLoader::s_MinBytes = 32u << 20;
uint64_t CEventListLoader::s_PieceBytes = 4u << 20;
// The threads read some eight pieces at a time: they meet in one or two stretches.
uint64_t CEventListLoader::s_StretchBytes = 32u << 20;
int32_t CEventListLoader::s_Adopted = 0;
int32_t CEventListLoader::s_Given = 0;
int32_t CEventListLoader::s_StartedAhead = 0;
int32_t CEventListLoader::s_AheadAsks = 0;
bool CEventListLoader::s_MediaLate = false;

namespace {

// How many loader threads at most, and the address space each needs beside what it makes (its view
// of the file and its stack): the records themselves are what a load on one thread makes too.
constexpr size_t kMaxThreads = 8;
constexpr size_t kAheadThreads = 2;
// Opening a media file costs about what reading this many bytes of events does.
constexpr uint64_t kBytesPerOpenedFile = 64u << 10;
constexpr uint64_t kSpareAddressSpace = 256u << 20;
constexpr uint32_t kViewBytes = 8u << 20;
// The largest event list read ahead; a bigger one is left to the readers.
constexpr uint64_t kMaxEventListBytes = 1u << 20;
constexpr SIZE_T kStackBytes = 256 * 1024;
// The bytes of a plain event's list, for the room its list of events is given at first.
constexpr uint64_t kEventBytesGuess = 400;
// Each view the loader threads share reaches on past its stretch by the most a view is asked for
// at once.
constexpr uint64_t kSharedReachBytes = kViewBytes / 2;

inline uint64_t Align8(uint64_t v)
{
    return (v + 7) & ~static_cast<uint64_t>(7);
}

// A chunk header as the project reader reads it (the same checks, so that the loader stops where
// the reader would fail).
struct tHEAD {
    GUID id;
    bool isList;
    GUID type;
    uint64_t dataStart, dataEnd, next;
};

// Parses the header at p (the file's bytes from pos on, left of them readable) within [pos, end).
bool ParseHead(const uint8_t* p, uint64_t left, uint64_t pos, uint64_t end, tHEAD* h)
{
    if (end - pos < 24 || left < 24)
        return false;
    uint64_t size = 0;
    memcpy(&size, p + 16, 8);
    if (size < 24 || size > (uint64_t(1) << 62) || size > end - pos)
        return false;
    memcpy(&h->id, p, 16);
    h->dataStart = pos + 24;
    h->dataEnd = pos + size;
    uint64_t padded = Align8(size);
    h->next = padded > end - pos ? end : pos + padded;
    h->isList = size >= 40 && Persist_SameId(h->id, NKRIFF64_ID_LIST);
    if (h->isList) {
        if (left < 40)
            return false;
        memcpy(&h->type, p + 24, 16);
        h->dataStart += 16;
    }
    return true;
}

} // namespace

// The views of the file the loader threads share, one for each stretch they read in: mapping a
// view and letting it go again cost a thread about half a millisecond (calls on the system), and
// the threads read pieces near one another, so that one view serves them all where each mapped its
// own for each piece (some eighty for a project of a million events). A view goes once no thread
// reads in it and a thread went on past it (the pieces are taken in file order); the rest go with
// the loader.
class CSharedViews {
public:
    // stretchBytes: rounded up to the allocation granularity, where views begin.
    CSharedViews(HANDLE mapping, uint64_t fileEnd, uint64_t stretchBytes) : m_mapping(mapping), m_fileEnd(fileEnd)
    {
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        const uint64_t granule = si.dwAllocationGranularity ? si.dwAllocationGranularity : 65536;
        m_stretchBytes = stretchBytes < granule ? granule : (stretchBytes + granule - 1) / granule * granule;
    }
    ~CSharedViews()
    {
        for (const tSHARED& v : m_views)
            UnmapViewOfFile(v.base);
    }
    CSharedViews(const CSharedViews&) = delete;
    CSharedViews& operator=(const CSharedViews&) = delete;

    // The view of the stretch (its start and length in *start and *length), held until Release;
    // null when it cannot be mapped.
    const uint8_t* Acquire(uint64_t stretch, uint64_t* start, uint64_t* length)
    {
        const uint8_t* base = nullptr;
        AcquireSRWLockExclusive(&m_lock);
        base = Hold(stretch, start, length);
        ReleaseSRWLockExclusive(&m_lock);
        if (base)
            return base;
        const uint64_t from = stretch * m_stretchBytes;
        if (from >= m_fileEnd)
            return nullptr;
        const uint64_t reach = m_stretchBytes + kSharedReachBytes;
        const uint64_t n = m_fileEnd - from < reach ? m_fileEnd - from : reach;
        void* view = MapViewOfFile(m_mapping, FILE_MAP_READ, static_cast<DWORD>(from >> 32), static_cast<DWORD>(from),
                                   static_cast<SIZE_T>(n));
        if (!view)
            return nullptr;
        constexpr size_t kMostSpent = 8;
        const uint8_t* spent[kMostSpent];
        size_t spentCount = 0;
        AcquireSRWLockExclusive(&m_lock);
        // Another thread may have mapped it meanwhile: that view serves.
        base = Hold(stretch, start, length);
        if (!base) {
            try {
                m_views.push_back(tSHARED{stretch, static_cast<const uint8_t*>(view), from, n, 1});
                base = static_cast<const uint8_t*>(view);
                *start = from;
                *length = n;
            } catch (const std::bad_alloc&) {
            }
        }
        if (base == view) {
            if (stretch > m_furthest)
                m_furthest = stretch;
            // The views behind that no thread reads in are not asked for again.
            for (size_t i = 0; i < m_views.size() && spentCount < kMostSpent;)
                if (m_views[i].users == 0 && m_views[i].stretch < m_furthest) {
                    spent[spentCount++] = m_views[i].base;
                    m_views[i] = m_views.back();
                    m_views.pop_back();
                } else {
                    ++i;
                }
        }
        ReleaseSRWLockExclusive(&m_lock);
        if (base != view)
            UnmapViewOfFile(view);
        for (size_t i = 0; i < spentCount; ++i)
            UnmapViewOfFile(spent[i]);
        return base;
    }
    // The stretch that pos lies in.
    uint64_t StretchOf(uint64_t pos) const { return pos / m_stretchBytes; }
    void Release(uint64_t stretch)
    {
        const uint8_t* spent = nullptr;
        AcquireSRWLockExclusive(&m_lock);
        for (size_t i = 0; i < m_views.size(); ++i)
            if (m_views[i].stretch == stretch) {
                if (--m_views[i].users == 0 && stretch < m_furthest) {
                    spent = m_views[i].base;
                    m_views[i] = m_views.back();
                    m_views.pop_back();
                }
                break;
            }
        ReleaseSRWLockExclusive(&m_lock);
        if (spent)
            UnmapViewOfFile(spent);
    }

private:
    struct tSHARED {
        uint64_t stretch;
        const uint8_t* base;
        uint64_t start, length;
        LONG users;
    };
    // The stretch's view with one more user, under the lock; null when it is not mapped.
    const uint8_t* Hold(uint64_t stretch, uint64_t* start, uint64_t* length)
    {
        for (tSHARED& v : m_views)
            if (v.stretch == stretch) {
                ++v.users;
                *start = v.start;
                *length = v.length;
                return v.base;
            }
        return nullptr;
    }

    HANDLE m_mapping;
    uint64_t m_fileEnd;
    uint64_t m_stretchBytes;
    SRWLOCK m_lock = SRWLOCK_INIT;
    std::vector<tSHARED> m_views;   // a few at a time
    uint64_t m_furthest = 0;        // the furthest stretch mapped
};

namespace {

// A read-only view of part of the file, moved as the reads go on (one of the shared views, when
// given them, else a view of its own).
class CView {
public:
    CView(HANDLE mapping, uint64_t fileEnd, CSharedViews* shared = nullptr)
        : m_mapping(mapping), m_fileEnd(fileEnd), m_shared(shared)
    {
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        m_granule = si.dwAllocationGranularity ? si.dwAllocationGranularity : 65536;
    }
    ~CView() { Release(); }
    CView(const CView&) = delete;
    CView& operator=(const CView&) = delete;

    // Lets go of the view (the next At maps one again).
    void Release()
    {
        if (m_base && m_held)
            m_shared->Release(m_stretch);
        else if (m_base)
            UnmapViewOfFile(m_base);
        m_base = nullptr;
        m_held = false;
    }

    // [pos, pos + n) of the file (n at most a few megabytes), or null past its end or without a view.
    const uint8_t* At(uint64_t pos, uint64_t n)
    {
        if (m_base && pos >= m_start && n <= m_length && pos - m_start <= m_length - n)
            return m_base + (pos - m_start);
        if (pos > m_fileEnd || n > m_fileEnd - pos || n > kViewBytes / 2)
            return nullptr;
        Release();
        if (m_shared) {
            // Whatever begins in a stretch lies whole in its view (n is at most its reach).
            const uint64_t stretch = m_shared->StretchOf(pos);
            uint64_t start = 0, length = 0;
            if (const uint8_t* base = m_shared->Acquire(stretch, &start, &length)) {
                m_base = base;
                m_start = start;
                m_length = length;
                m_stretch = stretch;
                m_held = true;
                if (n <= m_length && pos - m_start <= m_length - n)
                    return m_base + (pos - m_start);
                Release();
            }
        }
        uint64_t start = pos - pos % m_granule;
        uint64_t length = m_fileEnd - start < kViewBytes ? m_fileEnd - start : kViewBytes;
        void* view = MapViewOfFile(m_mapping, FILE_MAP_READ, static_cast<DWORD>(start >> 32),
                                   static_cast<DWORD>(start), static_cast<SIZE_T>(length));
        if (!view)
            return nullptr;
        m_base = static_cast<const uint8_t*>(view);
        m_start = start;
        m_length = length;
        return m_base + (pos - m_start);
    }
    // The header at pos within [pos, end).
    bool Head(uint64_t pos, uint64_t end, tHEAD* h)
    {
        uint64_t want = end - pos < 40 ? end - pos : 40;
        const uint8_t* p = At(pos, want);
        return p && ParseHead(p, want, pos, end, h);
    }

private:
    HANDLE m_mapping;
    uint64_t m_fileEnd;
    uint64_t m_granule;
    CSharedViews* m_shared;
    const uint8_t* m_base = nullptr;
    uint64_t m_start = 0, m_length = 0;
    uint64_t m_stretch = 0;          // of the shared view held
    bool m_held = false;             // m_base is a shared view
};

// The chunk headers of a scan that jumps from list to list, read through the file's handle: the
// first parts of a list lie together and come in one read, where a view moved to each list is
// mapped anew each time (several calls on the system). The handle's position is put back at the
// end, for the reading thread that reads on from it; without it the headers come through a view.
class CHeads {
public:
    CHeads(HANDLE file, HANDLE mapping, uint64_t fileEnd) : m_file(file), m_fileEnd(fileEnd), m_view(mapping, fileEnd)
    {
        LARGE_INTEGER zero = {};
        m_kept = SetFilePointerEx(file, zero, &m_position, FILE_CURRENT) != 0;
    }
    ~CHeads()
    {
        if (m_kept)
            SetFilePointerEx(m_file, m_position, nullptr, FILE_BEGIN);
    }
    CHeads(const CHeads&) = delete;
    CHeads& operator=(const CHeads&) = delete;

    // The header at pos within [pos, end), as CView::Head reads it.
    bool Head(uint64_t pos, uint64_t end, tHEAD* h)
    {
        if (!m_kept)
            return m_view.Head(pos, end, h);
        const uint32_t want = end - pos < 40 ? static_cast<uint32_t>(end - pos) : 40;
        if (pos > m_fileEnd || want > m_fileEnd - pos)
            return false;
        if (pos < m_start || pos - m_start > m_length || want > m_length - (pos - m_start)) {
            const uint64_t left = m_fileEnd - pos;
            const DWORD n = left < sizeof m_bytes ? static_cast<DWORD>(left) : static_cast<DWORD>(sizeof m_bytes);
            OVERLAPPED at = {};
            at.Offset = static_cast<DWORD>(pos);
            at.OffsetHigh = static_cast<DWORD>(pos >> 32);
            DWORD got = 0;
            m_length = 0;
            if (!ReadFile(m_file, m_bytes, n, &got, &at))
                return m_view.Head(pos, end, h);
            if (got < want)
                return false;
            m_start = pos;
            m_length = got;
        }
        return ParseHead(m_bytes + (pos - m_start), want, pos, end, h);
    }

private:
    HANDLE m_file;
    uint64_t m_fileEnd;
    CView m_view;
    LARGE_INTEGER m_position = {};
    bool m_kept = false;
    uint8_t m_bytes[4096];
    uint64_t m_start = 0;
    uint32_t m_length = 0;
};

// The parts of an event list in memory (bytes is the list's data, from dataStart on): true when it
// holds only its event record, a few takes after it, (envelopes allowed) one envelope list before
// any properties, and lists of audio properties, or (video allowed) one list of video properties
// holding only their record, after the takes, and empty effect lists.
bool CollectParts(const uint8_t* bytes, const tHEAD& list, bool video, bool envelopes, tLOADEDPARTS* parts)
{
    *parts = {};
    bool afterProps = false;
    auto at = [&](uint64_t pos) { return bytes + (pos - list.dataStart); };
    for (uint64_t pos = list.dataStart; list.dataEnd - pos >= 24;) {
        tHEAD c;
        if (!ParseHead(at(pos), list.dataEnd - pos, pos, list.dataEnd, &c))
            return false;
        uint32_t size = static_cast<uint32_t>(c.dataEnd - c.dataStart);
        if (c.isList && video && parts->event && Persist_SameId(c.type, CHUNKID_VIDEOPROPS_LIST)) {
            if (parts->videoProps)
                return false;
            for (uint64_t in = c.dataStart; c.dataEnd - in >= 24;) {
                tHEAD p;
                if (!ParseHead(at(in), c.dataEnd - in, in, c.dataEnd, &p) || p.isList)
                    return false;
                if (Persist_SameId(p.id, CHUNKID_VIDEOPROPS) && p.dataEnd > p.dataStart) {
                    if (parts->videoProps)
                        return false;
                    parts->videoProps = at(p.dataStart);
                    parts->videoPropsSize = static_cast<uint32_t>(p.dataEnd - p.dataStart);
                }
                in = p.next;
            }
            afterProps = true;
        } else if (c.isList && video && parts->event && Persist_SameId(c.type, CHUNKID_EVENTFX_LIST)) {
            if (c.dataEnd - c.dataStart >= 24)
                return false;
        } else if (c.isList && envelopes && parts->event && Persist_SameId(c.type, CHUNKID_EVENT_ENV_LIST)) {
            if (parts->envelopeList || afterProps || parts->propsCount)
                return false;
            parts->envelopeList = true;
            // Its set's record first, as the set's reader starts the set afresh; empty chunks and
            // other children are stepped over, as the readers step over them.
            for (uint64_t in = c.dataStart; c.dataEnd - in >= 24;) {
                tHEAD p;
                if (!ParseHead(at(in), c.dataEnd - in, in, c.dataEnd, &p))
                    return false;
                if (!p.isList && p.dataEnd > p.dataStart) {
                    const uint32_t bytesIn = static_cast<uint32_t>(p.dataEnd - p.dataStart);
                    if (Persist_SameId(p.id, CHUNKID_ENVSET)) {
                        if (parts->envelopeSet || parts->envelopeCount)
                            return false;
                        parts->envelopeSet = at(p.dataStart);
                        parts->envelopeSetSize = bytesIn;
                    } else if (Persist_SameId(p.id, CHUNKID_ENVELOPE)) {
                        if (parts->envelopeCount == kLoadedEnvelopes)
                            return false;
                        parts->envelope[parts->envelopeCount] = at(p.dataStart);
                        parts->envelopeSize[parts->envelopeCount++] = bytesIn;
                    }
                }
                in = p.next;
            }
        } else if (c.isList) {
            if (!parts->event || !Persist_SameId(c.type, CHUNKID_AUDIOPROPS))
                return false;
            for (uint64_t in = c.dataStart; c.dataEnd - in >= 24;) {
                tHEAD p;
                if (!ParseHead(at(in), c.dataEnd - in, in, c.dataEnd, &p))
                    return false;
                // Empty records are stepped over, other chunks of the list not read.
                if (!p.isList && Persist_SameId(p.id, CHUNKID_AUDIOPROPS) && p.dataEnd > p.dataStart) {
                    if (parts->propsCount == 4)
                        return false;
                    parts->props[parts->propsCount] = at(p.dataStart);
                    parts->propsSize[parts->propsCount++] = static_cast<uint32_t>(p.dataEnd - p.dataStart);
                }
                in = p.next;
            }
        } else if (Persist_SameId(c.id, CHUNKID_EVENT)) {
            if (parts->event)
                return false;
            parts->event = at(c.dataStart);
            parts->eventSize = size;
        } else if (Persist_SameId(c.id, CHUNKID_TAKE)) {
            if (!parts->event || parts->takeCount == kLoadedTakes || afterProps || parts->envelopeList)
                return false;
            parts->take[parts->takeCount] = at(c.dataStart);
            parts->takeSize[parts->takeCount++] = size;
        } else {
            return false;
        }
        pos = c.next;
    }
    return parts->event != nullptr;
}

// The takes counted for each media's pool entry as events are read.
class CNodeTally {
public:
    // From the counts already made.
    void Add(const std::vector<std::pair<tMEDIAPOOLNODE*, int32_t>>& counts)
    {
        for (const auto& c : counts)
            if (c.first)
                m_counts.At(c.first) += c.second;
    }
    void Add(tMEDIAPOOLNODE* node)
    {
        if (node)
            ++m_counts.At(node);
    }
    // The counts, in no particular order.
    void Into(std::vector<std::pair<tMEDIAPOOLNODE*, int32_t>>* out) const
    {
        out->clear();
        out->reserve(m_counts.Size());
        m_counts.ForEach([out](tMEDIAPOOLNODE* node, int32_t count) { out->emplace_back(node, count); });
    }

private:
    CPointerTable<tMEDIAPOOLNODE, int32_t> m_counts;
};

// The first event list's header at or after from within [from, end), on the list's grid of 8
// bytes; end when there is none.
uint64_t FindEventList(CView& view, uint64_t from, uint64_t end)
{
    for (uint64_t pos = from; end - pos >= 40; pos += 8) {
        const uint8_t* p = view.At(pos, 40);
        if (!p)
            return end;
        tHEAD h;
        if (Persist_SameId(*reinterpret_cast<const GUID*>(p), NKRIFF64_ID_LIST) && ParseHead(p, 40, pos, end, &h) &&
            h.isList && Persist_SameId(h.type, CHUNKID_EVENT_LIST))
            return pos;
    }
    return end;
}

// The first count events given their track by a loader go without it again.
void TakeTrackBack(const std::vector<tEVENT*>& events, size_t count, uint32_t ruler)
{
    for (size_t k = 0; k < count; ++k) {
        events[k]->pTrack = nullptr;
        events[k]->dwFlags &= ~ruler;
    }
}

} // namespace

// What a thread reading pieces keeps from one to the next: its view of the file, and its cursor
// into the record pool's blocks (a block of its own for each piece would leave the most of one
// unused at the end of each).
struct tREADSTATE {
    tREADSTATE(HANDLE mapping, uint64_t fileEnd, tRECORDPOOL* pool, CSharedViews* shared)
        : view(mapping, fileEnd, shared)
    {
        carver = {pool, nullptr, nullptr, 0, 0};
    }
    ~tREADSTATE() { RecordPool_EndCarving(&carver); }
    tREADSTATE(const tREADSTATE&) = delete;
    tREADSTATE& operator=(const tREADSTATE&) = delete;

    CView view;
    tRECORDCARVER carver;
    tEVENTFACTS facts;   // of the events this thread made
};

CEventListLoader::CEventListLoader() = default;

CEventListLoader::~CEventListLoader()
{
    Quit();
    // The threads leave this object; they end on their own.
    m_helpers.WaitAllLeft();
    for (HANDLE t : m_threads)
        CloseHandle(t);
    for (HANDLE t : m_moreThreads)
        CloseHandle(t);
    // Its records counted before any goes.
    m_callerState.reset();
    m_views.reset();
    // The events of lists never taken are still in their pieces.
    for (tLOADEDPIECE& piece : m_pieces)
        for (tEVENT* e : piece.made.events)
            Event_FreeLoaded(e);
    if (m_mapping)
        CloseHandle(m_mapping);
}

bool CEventListLoader::Start(tPROJECT* project, HANDLE file, uint64_t fileEnd, const tMEDIABYID* byId, bool video,
                             uint64_t begin, uint64_t end)
{
    if (!project || !file || file == INVALID_HANDLE_VALUE || end > fileEnd || begin > end || !m_threads.empty())
        return false;
    MEMORYSTATUSEX memory = {sizeof(memory)};
    if (!GlobalMemoryStatusEx(&memory) || memory.ullAvailVirtual < kSpareAddressSpace * 2)
        return false;
    if (!m_mapping)
        m_mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!m_mapping)
        return false;
    m_project = project;
    m_video = video;
    m_fileEnd = fileEnd;
    m_byId = byId;
    m_begin = begin;
    m_end = end;
    // The first event list of each track list.
    uint64_t bytes = 0;
    {
        CHeads view(file, m_mapping, fileEnd);
        for (uint64_t pos = begin; end - pos >= 24;) {
            tHEAD track;
            if (!view.Head(pos, end, &track))
                break;
            if (track.isList && Persist_SameId(track.type, CHUNKID_TRACK_LIST)) {
                for (uint64_t in = track.dataStart; track.dataEnd - in >= 24;) {
                    tHEAD part;
                    if (!view.Head(in, track.dataEnd, &part))
                        break;
                    if (part.isList && Persist_SameId(part.type, CHUNKID_TRACK)) {
                        tLOADEDLIST list;
                        list.begin = part.dataStart;
                        list.end = part.dataEnd;
                        list.stop = part.dataStart;
                        m_lists.push_back(std::move(list));
                        bytes += part.dataEnd - part.dataStart;
                        break;
                    }
                    in = part.next;
                }
            }
            pos = track.next;
        }
    }
    if (bytes < s_MinBytes || m_lists.empty())
        return false;
    // A big list goes in pieces, so that one long track is read on every thread and the threads
    // end together.
    const uint64_t pieceBytes = s_PieceBytes ? s_PieceBytes : 1;
    try {
        for (size_t i = 0; i < m_lists.size(); ++i) {
            const tLOADEDLIST& list = m_lists[i];
            uint64_t length = list.end - list.begin;
            uint64_t count = length / pieceBytes ? length / pieceBytes : 1;
            m_firstPiece.push_back(m_pieces.size());
            // On the list's grid of 8 bytes, where its children's headers stand.
            for (uint64_t k = 0; k < count; ++k) {
                tLOADEDPIECE piece;
                piece.list = i;
                piece.from = list.begin + ((k * (length / count)) & ~static_cast<uint64_t>(7));
                m_pieces.push_back(std::move(piece));
            }
            for (size_t k = m_firstPiece.back(); k + 1 < m_pieces.size(); ++k)
                m_pieces[k].until = m_pieces[k + 1].from;
            m_pieces.back().until = list.end;
        }
        m_firstPiece.push_back(m_pieces.size());
        m_done.assign(m_pieces.size(), 0);
        m_taken.assign(m_lists.size(), 0);
        if (!byId)
            m_deferred.reserve(m_pieces.size());
        if (m_builds) {
            m_piecesLeft.reset(new volatile LONG[m_lists.size()]);
            for (size_t i = 0; i < m_lists.size(); ++i)
                m_piecesLeft[i] = static_cast<LONG>(m_firstPiece[i + 1] - m_firstPiece[i]);
        }
    } catch (...) {
        m_pieces.clear();
        return false;
    }
    m_views.reset(new (std::nothrow) CSharedViews(m_mapping, fileEnd, s_StretchBytes));
    m_callerState.reset(new (std::nothrow) tREADSTATE(m_mapping, fileEnd, project->pRecordPool, m_views.get()));
    if (!m_callerState)
        return false;
    // The cutters are told of the lists read whole from the first piece on; their helpers start
    // once the loaders do (each start is a few calls on the system, and the loaders are first).
    if (m_builds && !m_builds->Prepare(project)) {
        m_builds = nullptr;
        m_piecesLeft.reset();
    }
    size_t threads = m_pieces.size() < kMaxThreads ? m_pieces.size() : kMaxThreads;
    // While helpers open many media files for few events they want the processors, and the media
    // list's read gives a few loaders the time to read; the rest start once the media are published.
    const bool few = !byId && m_opening > 0 && bytes / static_cast<uint64_t>(m_opening) < kBytesPerOpenedFile;
    const size_t first = few ? std::min(threads, kAheadThreads) : threads;
    m_planned = threads;
    m_later = static_cast<LONG>(threads - first);
    // The first thread starts the others: the loading thread reads on meanwhile.
    m_cascade = static_cast<LONG>(first - 1);
    const bool started =
        m_helpers.Start(1, kSpareAddressSpace, kSpareAddressSpace, kStackBytes, ThreadMain, this, &m_threads) > 0;
    if (started && m_builds)
        m_builds->Start(project);
    return started;
}

void CEventListLoader::StartMore(LONG count)
{
    std::vector<HANDLE> started;
    m_helpers.Start(static_cast<size_t>(count), kSpareAddressSpace, kSpareAddressSpace, kStackBytes, ThreadMain, this,
                    &started);
    AcquireSRWLockExclusive(&m_lock);
    try {
        m_moreThreads.insert(m_moreThreads.end(), started.begin(), started.end());
    } catch (const std::bad_alloc&) {
        // Without room to keep them the handles go now; the threads end on their own.
        for (HANDLE t : started)
            CloseHandle(t);
    }
    ReleaseSRWLockExclusive(&m_lock);
}

bool CEventListLoader::StartAhead(tPROJECT* project, HANDLE file, uint64_t fileEnd, bool video, uint64_t from,
                                  uint64_t end, CSegmentBuilds* builds, int32_t opening)
{
    m_opening = opening;
    ++s_AheadAsks;
    // Fewer bytes after from than the loaders start for: the file is not looked into.
    if (!project || !file || file == INVALID_HANDLE_VALUE || end > fileEnd || from > end || m_mapping ||
        end - from < s_MinBytes)
        return false;
    m_mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!m_mapping)
        return false;
    tHEAD tracks = {};
    bool found = false;
    {
        CHeads view(file, m_mapping, fileEnd);
        for (uint64_t pos = from; !found && end - pos >= 24; pos = tracks.next)
            if (!view.Head(pos, end, &tracks))
                break;
            else
                found = tracks.isList && Persist_SameId(tracks.type, CHUNKID_TRACKS_LIST);
    }
    m_builds = builds;
    if (!found || !Start(project, file, fileEnd, nullptr, video, tracks.dataStart, tracks.dataEnd))
        return false;
    ++s_StartedAhead;
    return true;
}

const tMEDIABYID* CEventListLoader::Published() const
{
    return __atomic_load_n(&m_byId, __ATOMIC_ACQUIRE);
}

void CEventListLoader::Publish(const tMEDIABYID* byId)
{
    while (s_MediaLate && !Published() && !m_threads.empty() && !m_quit &&
           InterlockedCompareExchange(&m_read, 0, 0) < static_cast<LONG>(m_pieces.size()))
        Sleep(1);
    AcquireSRWLockExclusive(&m_lock);
    if (!m_byId)
        __atomic_store_n(&m_byId, byId ? byId : &m_noMedia, __ATOMIC_RELEASE);
    ReleaseSRWLockExclusive(&m_lock);
    WakeAllConditionVariable(&m_publishWake);
}

bool CEventListLoader::Announce(uint64_t begin, uint64_t end, tTRACK* track, bool onRuler)
{
    if (!track)
        return false;
    // The lists are in file order: the one whose data lies in the track list.
    auto at = std::lower_bound(m_lists.begin(), m_lists.end(), begin,
                               [](const tLOADEDLIST& l, uint64_t b) { return l.begin < b; });
    if (at == m_lists.end() || at->begin >= end)
        return false;
    // Before the media are published no binder reads it; after, it stays as it is.
    AcquireSRWLockExclusive(&m_lock);
    const bool early = !m_byId;
    if (early) {
        at->track = track;
        at->ruler = onRuler ? uint32_t(EVF_ONRULER) : 0u;
    }
    ReleaseSRWLockExclusive(&m_lock);
    return early;
}

bool CEventListLoader::GiveTrack(tLOADEDPIECE& piece, size_t index, bool fits)
{
    const tLOADEDLIST& list = m_lists[piece.list];
    tEVENT* e = piece.made.events[index];
    if (fits && e->nType == list.track->nType && !e->pTrack) {
        e->pTrack = list.track;
        e->dwFlags |= list.ruler;
        return true;
    }
    TakeTrackBack(piece.made.events, index, list.ruler);
    return false;
}

void CEventListLoader::Quit()
{
    // Under the lock, so that a thread waiting for the media sees it.
    AcquireSRWLockExclusive(&m_lock);
    InterlockedExchange(&m_quit, 1);
    ReleaseSRWLockExclusive(&m_lock);
    WakeAllConditionVariable(&m_publishWake);
}

tLOADEDLIST* CEventListLoader::Take(uint64_t begin)
{
    // A list is taken once the media are known (else its pieces would wait for them).
    Publish(nullptr);
    size_t i = 0;
    while (i < m_lists.size() && m_lists[i].begin != begin)
        ++i;
    if (i == m_lists.size() || m_taken[i] || m_threads.empty())
        return nullptr;
    // Done once its last piece is (pieces are taken in order, but may end in any).
    auto done = [&] {
        for (size_t k = m_firstPiece[i]; k < m_firstPiece[i + 1]; ++k)
            if (!m_done[k])
                return false;
        return true;
    };
    // The caller reads pieces too, but leaves the last ones to the loaders: a piece it read there
    // would hold up the taking of the lists the loaders end meanwhile, and their cutting with it.
    const LONG lastPieces = static_cast<LONG>(m_pieces.size()) - static_cast<LONG>(m_planned);
    for (;;) {
        AcquireSRWLockShared(&m_lock);
        bool ready = done();
        ReleaseSRWLockShared(&m_lock);
        if (ready || InterlockedCompareExchange(&m_next, 0, 0) >= lastPieces || !ReadNext(*m_callerState))
            break;
    }
    m_callerState->view.Release();
    // Pieces read before the media were known: this thread binds them too, in file order, until
    // the list is done.
    const tMEDIABYID* byId = Published();
    for (;;) {
        AcquireSRWLockShared(&m_lock);
        bool ready = done();
        ReleaseSRWLockShared(&m_lock);
        if (ready || !BindNextDeferred(byId))
            break;
    }
    AcquireSRWLockExclusive(&m_lock);
    while (!done())
        SleepConditionVariableSRW(&m_doneWake, &m_lock, INFINITE, 0);
    ReleaseSRWLockExclusive(&m_lock);
    m_taken[i] = 1;
    JoinPieces(i);
    return &m_lists[i];
}

DWORD WINAPI CEventListLoader::ThreadMain(void* self)
{
    auto* loader = static_cast<CEventListLoader*>(self);
    if (LONG more = InterlockedExchange(&loader->m_cascade, 0); more > 0)
        loader->StartMore(more);
    loader->Run();
    loader->m_helpers.Leave();
    return 0;
}

void CEventListLoader::Finish(tEVENTFACTS* into)
{
    Quit();
    m_helpers.WaitAllLeft();
    into->Merge(m_facts);
    if (m_callerState)
        into->Merge(m_callerState->facts);
}

void CEventListLoader::Run()
{
    tREADSTATE state(m_mapping, m_fileEnd, m_project->pRecordPool, m_views.get());
    while (ReadNext(state)) {
    }
    // No thread comes back to the stretch it read last: its view goes once the others are past it.
    state.view.Release();
    BindDeferred(true);
    AcquireSRWLockExclusive(&m_lock);
    m_facts.Merge(state.facts);
    ReleaseSRWLockExclusive(&m_lock);
}

bool CEventListLoader::ReadNext(tREADSTATE& state)
{
    LONG i = InterlockedIncrement(&m_next) - 1;
    if (i >= static_cast<LONG>(m_pieces.size()))
        return false;
    const size_t k = static_cast<size_t>(i);
    tLOADEDPIECE& piece = m_pieces[k];
    // After a quit the pieces are only marked done: nobody waits for their events.
    if (!m_quit)
        ReadPiece(state, piece, Published());
    InterlockedIncrement(&m_read);
    // The loaders held back while the media were read start once they are published, by a loader
    // (the loading thread reads on), while there are pieces for them.
    if (m_later && &state != m_callerState.get() && Published() && !m_quit &&
        InterlockedCompareExchange(&m_next, 0, 0) < static_cast<LONG>(m_pieces.size()))
        if (LONG later = InterlockedExchange(&m_later, 0); later > 0)
            StartMore(later);
    // A list read whole: its segment list's storage is made while the read goes on.
    if (m_piecesLeft && InterlockedDecrement(&m_piecesLeft[piece.list]) == 0 && !m_quit) {
        LONG events = 0;
        for (size_t j = m_firstPiece[piece.list]; j < m_firstPiece[piece.list + 1]; ++j)
            events += m_pieces[j].read;
        m_builds->Reserve(events);
    }
    if (!piece.pending.empty()) {
        // Read before the media were known: bound once they are, while this thread reads on.
        // Under the lock that Publish and Quit take: none is put off after either.
        bool deferred = false;
        AcquireSRWLockExclusive(&m_lock);
        if (!m_byId && !m_quit) {
            try {
                m_deferred.push_back(k);
                deferred = true;
            } catch (const std::bad_alloc&) {
            }
        }
        ReleaseSRWLockExclusive(&m_lock);
        if (deferred)
            return true;
        if (const tMEDIABYID* byId = WaitPublished(); byId && !m_quit)
            BindPiece(piece, *byId);
    }
    MarkDone(k);
    // A loader binds what was put off before it reads on (the loading thread, in Take).
    if (&state != m_callerState.get() && Published())
        BindDeferred(false);
    return true;
}

void CEventListLoader::MarkDone(size_t piece)
{
    AcquireSRWLockExclusive(&m_lock);
    m_done[piece] = 1;
    ReleaseSRWLockExclusive(&m_lock);
    WakeAllConditionVariable(&m_doneWake);
}

void CEventListLoader::BindDeferred(bool wait)
{
    const tMEDIABYID* byId = wait ? WaitPublished() : Published();
    if (!byId && !m_quit)
        return;
    while (BindNextDeferred(byId)) {
    }
}

bool CEventListLoader::BindNextDeferred(const tMEDIABYID* byId)
{
    if (static_cast<size_t>(InterlockedCompareExchange(&m_bindNext, 0, 0)) >= m_deferred.size())
        return false;
    // Published or quit: no piece is put off any more.
    AcquireSRWLockExclusive(&m_lock);
    if (!m_deferredSorted) {
        std::sort(m_deferred.begin(), m_deferred.end());
        m_deferredSorted = true;
    }
    ReleaseSRWLockExclusive(&m_lock);
    const LONG next = InterlockedIncrement(&m_bindNext) - 1;
    if (static_cast<size_t>(next) >= m_deferred.size())
        return false;
    const size_t k = m_deferred[static_cast<size_t>(next)];
    if (byId && !m_quit)
        BindPiece(m_pieces[k], *byId);
    MarkDone(k);
    return true;
}

const tMEDIABYID* CEventListLoader::WaitPublished()
{
    AcquireSRWLockExclusive(&m_lock);
    while (!m_byId && !m_quit)
        SleepConditionVariableSRW(&m_publishWake, &m_lock, INFINITE, 0);
    const tMEDIABYID* byId = m_byId;
    ReleaseSRWLockExclusive(&m_lock);
    return byId;
}

void CEventListLoader::BindPiece(tLOADEDPIECE& piece, const tMEDIABYID& byId)
{
    tLOADEDLIST& made = piece.made;
    std::vector<tEVENT*>& events = made.events;
    const std::vector<tPENDINGTAKE>& pending = piece.pending;
    // From the first take whose media the build would have refused, the readers read on.
    size_t cut = events.size();
    uint64_t stop = made.stop;
    int32_t takes = 0;
    // With its track known every event is visited (each is given the track as its take is bound,
    // while it is at hand); else only those with a take.
    bool tracked = m_lists[piece.list].track != nullptr;
    try {
        CNodeTally uses;
        uses.Add(made.uses);
        for (size_t i = 0, k = 0; i < events.size(); ++i) {
            if (!tracked) {
                if (k == pending.size())
                    break;
                i = pending[k].index;
            }
            const size_t ahead = tracked ? i + 8 : k + 8 < pending.size() ? pending[k + 8].index : events.size();
            if (ahead < events.size())
                __builtin_prefetch(events[ahead], 1);
            if (k < pending.size() && pending[k].index == i) {
                // Every take of the event, or none of it is kept.
                tMEDIAPOOLNODE* nodes[kLoadedTakes];
                int32_t n = 0;
                const size_t first = k;
                bool bound = true;
                for (; bound && k < pending.size() && pending[k].index == i; ++k) {
                    const tPENDINGTAKE& p = pending[k];
                    bound = n < kLoadedTakes && Persist_BindLoadedEvent(m_project, events[i], p.take, p.mediaId,
                                                                        p.videoProps, byId, &nodes[n]) == NK_S_OK;
                    n += bound ? 1 : 0;
                }
                if (!bound) {
                    cut = i;
                    stop = pending[first].pos;
                    break;
                }
                for (int32_t t = 0; t < n; ++t)
                    uses.Add(nodes[t]);
                takes += n;
            }
            if (tracked)
                tracked = GiveTrack(piece, i);
        }
        uses.Into(&made.uses);
        made.takes += takes;
    } catch (const std::bad_alloc&) {
        // Without room to count the uses, nothing of the piece is kept.
        made.uses.clear();
        made.takes = 0;
        cut = 0;
        stop = piece.first;
        tracked = false;
    }
    piece.tracked = tracked;
    if (cut < events.size()) {
        for (size_t k = cut; k < events.size(); ++k)
            Event_FreeLoaded(events[k]);
        events.resize(cut);
        made.stop = stop;
        piece.whole = false;
    }
    std::vector<tPENDINGTAKE>().swap(piece.pending);
}

void CEventListLoader::ReadPiece(tREADSTATE& state, tLOADEDPIECE& piece, const tMEDIABYID* byId)
{
    const tLOADEDLIST& list = m_lists[piece.list];
    tLOADEDLIST& made = piece.made;
    CView& view = state.view;
    tRECORDCARVER& carver = state.carver;
    CNodeTally uses;
    try {
        const size_t guess = static_cast<size_t>((piece.until - piece.from) / kEventBytesGuess);
        made.events.reserve(guess);
        // Before the media are known every take waits for its media.
        if (!byId)
            piece.pending.reserve(guess);
    } catch (...) {
    }
    uint64_t pos = piece.from == list.begin ? list.begin : FindEventList(view, piece.from, list.end);
    piece.first = pos;
    // With the media known the track (when it is) is given here; a take still waiting leaves it
    // to the bind.
    bool tracked = byId && list.track;
    for (;;) {
        if (list.end - pos < 24) {
            piece.whole = true;
            break;
        }
        if (m_quit)
            break;
        tHEAD c;
        if (!view.Head(pos, list.end, &c))
            break;
        if (!c.isList || !Persist_SameId(c.type, CHUNKID_EVENT_LIST)) {
            pos = c.next;
            continue;
        }
        if (pos >= piece.until) {
            piece.whole = true;
            break;
        }
        if (c.dataEnd - c.dataStart > kMaxEventListBytes)
            break;
        const uint8_t* bytes = view.At(c.dataStart, c.dataEnd - c.dataStart);
        tLOADEDPARTS parts;
        if (!bytes || !CollectParts(bytes, c, m_video, m_envelopes, &parts))
            break;
        tEVENT* e = nullptr;
        tLOADEDTAKES takes;
        if (Persist_BuildLoadedEvent(m_project, &carver, parts, byId, &e, &takes) != NK_S_OK)
            break;
        const bool pending = takes.pending;
        // Each event goes behind the ones before it, as the readers would insert it.
        if (!made.events.empty()) {
            const tEVENT* last = made.events.back();
            if (Event_CompareOrder(last->nStart, last->nLength, e->nStart, e->nLength) > 0) {
                Event_FreeLoaded(e);
                break;
            }
        }
        const size_t index = made.events.size();
        const size_t pendingBefore = piece.pending.size();
        try {
            made.events.push_back(e);
            for (int32_t t = 0; pending && t < takes.count; ++t)
                piece.pending.push_back(tPENDINGTAKE{static_cast<uint32_t>(index), takes.mediaId[t], pos,
                                                     parts.videoProps != nullptr, static_cast<int32_t>(t)});
            for (int32_t t = 0; !pending && t < takes.count; ++t)
                uses.Add(takes.node[t]);
        } catch (...) {
            piece.pending.resize(pendingBefore);
            if (made.events.size() > index)
                made.events.pop_back();
            Event_FreeLoaded(e);
            break;
        }
        if (tracked)
            tracked = GiveTrack(piece, index, !pending);
        if (!pending)
            made.takes += takes.count;
        uint64_t id = e->nId & 0x0FFFFFFFFFFFFFFFull;
        if (id > made.maxId)
            made.maxId = id;
        if (e->pszName)
            made.named = true;
        ++piece.read;
        // Events of a piece that is not joined are read again by the readers and noted twice:
        // the count no longer matches, and the hand-back runs every pass.
        state.facts.Note(e, e->nType);
        pos = c.next;
    }
    try {
        uses.Into(&made.uses);
    } catch (...) {
        // Without room to hand the uses over, nothing of the piece is kept.
        for (tEVENT* e : made.events)
            Event_FreeLoaded(e);
        made.events.clear();
        piece.pending.clear();
        made.takes = 0;
        pos = piece.first;
        piece.whole = false;
    }
    made.stop = pos;
    piece.tracked = tracked;
}

void CEventListLoader::JoinPieces(size_t i)
{
    tLOADEDLIST& list = m_lists[i];
    const size_t firstPiece = m_firstPiece[i], endPiece = m_firstPiece[i + 1];
    list.stop = list.begin;
    // The events of the pieces that join up, in file order; the rest are freed.
    size_t joined = firstPiece;
    size_t count = 0;
    const tEVENT* last = nullptr;
    for (bool open = true; open && joined < endPiece; ++joined) {
        const tLOADEDPIECE& piece = m_pieces[joined];
        const std::vector<tEVENT*>& events = piece.made.events;
        if (piece.first != list.stop)
            break;
        // Where the pieces meet, the events are in order too (else the readers go on from there).
        if (last && !events.empty() &&
            Event_CompareOrder(last->nStart, last->nLength, events.front()->nStart, events.front()->nLength) > 0)
            break;
        if (!events.empty())
            last = events.back();
        count += events.size();
        list.stop = piece.made.stop;
        open = piece.whole;
    }
    // The track goes with the list only when every joined piece's events have it; else adopting
    // checks them all. A piece read before the media were known with no take to bind was not
    // visited since: it is given the track here.
    list.tracked = list.track != nullptr;
    for (size_t k = firstPiece; k < joined && list.tracked; ++k) {
        tLOADEDPIECE& piece = m_pieces[k];
        for (size_t e = 0; !piece.tracked && e < piece.made.events.size(); ++e)
            if (!GiveTrack(piece, e)) {
                list.tracked = false;
                break;
            }
        piece.tracked = list.tracked;
    }
    if (list.track && !list.tracked)
        for (size_t k = firstPiece; k < joined; ++k)
            if (m_pieces[k].tracked) {
                TakeTrackBack(m_pieces[k].made.events, m_pieces[k].made.events.size(), list.ruler);
                m_pieces[k].tracked = false;
            }
    bool kept = true;
    try {
        if (joined - firstPiece == 1) {
            list.events.swap(m_pieces[firstPiece].made.events);
            list.uses.swap(m_pieces[firstPiece].made.uses);
        } else {
            // Each media's uses added up, one count each as a list read whole hands over.
            CNodeTally uses;
            list.events.reserve(count);
            for (size_t k = firstPiece; k < joined; ++k) {
                const tLOADEDLIST& made = m_pieces[k].made;
                list.events.insert(list.events.end(), made.events.begin(), made.events.end());
                uses.Add(made.uses);
            }
            uses.Into(&list.uses);
        }
    } catch (...) {
        // The pieces still hold every event.
        kept = false;
        list.events.clear();
        list.uses.clear();
    }
    for (size_t k = firstPiece; k < endPiece; ++k) {
        tLOADEDLIST& made = m_pieces[k].made;
        if (kept && k < joined) {
            list.takes += made.takes;
            if (made.maxId > list.maxId)
                list.maxId = made.maxId;
            list.named = list.named || made.named;
        } else {
            for (tEVENT* e : made.events)
                Event_FreeLoaded(e);
        }
        made.events.clear();
        made.uses.clear();
    }
    if (!kept) {
        // Without room to join them, nothing of the list is kept.
        list.takes = 0;
        list.maxId = 0;
        list.named = false;
        list.tracked = false;
        list.stop = list.begin;
    }
}
