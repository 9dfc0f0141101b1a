#include "persist/event_load.h"

#include "persist/chunk_ids.h"

#include "model/event.h"
#include "model/project.h"
#include "model/record_pool.h"
#include "model/track.h"
#include "nkriff.h"

#include <string.h>
#include <unordered_map>

uint64_t CEventListLoader::s_MinBytes = 32u << 20;
int32_t CEventListLoader::s_Adopted = 0;

namespace {

// How many loader threads at most, and the address space each needs beside what it makes (its view
// of the file and its stack): the records themselves are what a load on one thread makes too.
constexpr int kMaxThreads = 4;
constexpr uint64_t kSpareAddressSpace = 256u << 20;
constexpr uint32_t kViewBytes = 8u << 20;
// The largest event list read ahead; a bigger one is left to the readers.
constexpr uint64_t kMaxEventListBytes = 1u << 20;
constexpr SIZE_T kStackBytes = 256 * 1024;
// The bytes of a plain event's list, for the room its list of events is given at first.
constexpr uint64_t kEventBytesGuess = 400;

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

// A read-only view of part of the file, moved as the reads go on.
class CView {
public:
    CView(HANDLE mapping, uint64_t fileEnd) : m_mapping(mapping), m_fileEnd(fileEnd)
    {
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        m_granule = si.dwAllocationGranularity ? si.dwAllocationGranularity : 65536;
    }
    ~CView()
    {
        if (m_base)
            UnmapViewOfFile(m_base);
    }
    CView(const CView&) = delete;
    CView& operator=(const CView&) = delete;

    // [pos, pos + n) of the file (n at most a few megabytes), or null past its end or without a view.
    const uint8_t* At(uint64_t pos, uint64_t n)
    {
        if (m_base && pos >= m_start && n <= m_length && pos - m_start <= m_length - n)
            return m_base + (pos - m_start);
        if (pos > m_fileEnd || n > m_fileEnd - pos || n > kViewBytes / 2)
            return nullptr;
        if (m_base)
            UnmapViewOfFile(m_base);
        m_base = nullptr;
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
    const uint8_t* m_base = nullptr;
    uint64_t m_start = 0, m_length = 0;
};

// The parts of an event list in memory (bytes is the list's data, from dataStart on): true when it
// holds only its event record, at most one take after it and lists of audio properties, or (video
// allowed) one list of video properties holding only their record, after the take, and empty
// effect lists.
bool CollectParts(const uint8_t* bytes, const tHEAD& list, bool video, tLOADEDPARTS* parts)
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
            if (!parts->event || parts->take || afterProps)
                return false;
            parts->take = at(c.dataStart);
            parts->takeSize = size;
        } else {
            return false;
        }
        pos = c.next;
    }
    return parts->event != nullptr;
}

} // namespace

CEventListLoader::~CEventListLoader()
{
    InterlockedExchange(&m_quit, 1);
    for (HANDLE t : m_threads) {
        WaitForSingleObject(t, INFINITE);
        CloseHandle(t);
    }
    for (size_t i = 0; i < m_lists.size(); ++i)
        if (!m_taken[i])
            for (tEVENT* e : m_lists[i].events)
                Event_FreeLoaded(e);
    if (m_mapping)
        CloseHandle(m_mapping);
}

bool CEventListLoader::Start(tPROJECT* project, HANDLE file, uint64_t fileEnd, const tMEDIABYID* byId, bool video,
                             uint64_t begin, uint64_t end)
{
    if (!project || !byId || !file || file == INVALID_HANDLE_VALUE || end > fileEnd || begin > end)
        return false;
    MEMORYSTATUSEX memory = {sizeof(memory)};
    if (!GlobalMemoryStatusEx(&memory) || memory.ullAvailVirtual < kSpareAddressSpace * 2)
        return false;
    m_mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!m_mapping)
        return false;
    m_project = project;
    m_video = video;
    m_fileEnd = fileEnd;
    m_byId = byId;
    // The first event list of each track list.
    uint64_t bytes = 0;
    {
        CView view(m_mapping, fileEnd);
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
    m_done.assign(m_lists.size(), 0);
    m_taken.assign(m_lists.size(), 0);
    if (bytes < s_MinBytes || m_lists.empty())
        return false;
    uint64_t room = (memory.ullAvailVirtual - kSpareAddressSpace) / kSpareAddressSpace;
    size_t threads = m_lists.size() < kMaxThreads ? m_lists.size() : kMaxThreads;
    if (room < threads)
        threads = static_cast<size_t>(room);
    for (size_t i = 0; i < threads; ++i) {
        HANDLE t = CreateThread(nullptr, kStackBytes, ThreadMain, this, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        if (!t)
            break;
        m_threads.push_back(t);
    }
    return !m_threads.empty();
}

tLOADEDLIST* CEventListLoader::Take(uint64_t begin)
{
    size_t i = 0;
    while (i < m_lists.size() && m_lists[i].begin != begin)
        ++i;
    if (i == m_lists.size() || m_taken[i] || m_threads.empty())
        return nullptr;
    for (;;) {
        AcquireSRWLockShared(&m_lock);
        bool done = m_done[i] != 0;
        ReleaseSRWLockShared(&m_lock);
        if (done || !ReadNext(&m_callerFacts))
            break;
    }
    AcquireSRWLockExclusive(&m_lock);
    while (!m_done[i])
        SleepConditionVariableSRW(&m_doneWake, &m_lock, INFINITE, 0);
    ReleaseSRWLockExclusive(&m_lock);
    m_taken[i] = 1;
    return &m_lists[i];
}

DWORD WINAPI CEventListLoader::ThreadMain(void* self)
{
    static_cast<CEventListLoader*>(self)->Run();
    return 0;
}

void CEventListLoader::Finish(tEVENTFACTS* into)
{
    InterlockedExchange(&m_quit, 1);
    for (HANDLE t : m_threads)
        WaitForSingleObject(t, INFINITE);
    into->Merge(m_facts);
    into->Merge(m_callerFacts);
}

void CEventListLoader::Run()
{
    tEVENTFACTS facts;
    while (ReadNext(&facts)) {
    }
    AcquireSRWLockExclusive(&m_lock);
    m_facts.Merge(facts);
    ReleaseSRWLockExclusive(&m_lock);
}

bool CEventListLoader::ReadNext(tEVENTFACTS* facts)
{
    LONG i = InterlockedIncrement(&m_next) - 1;
    if (i >= static_cast<LONG>(m_lists.size()))
        return false;
    // After a quit the lists are only marked done: nobody waits for their events.
    if (!m_quit)
        ReadList(m_lists[static_cast<size_t>(i)], facts);
    AcquireSRWLockExclusive(&m_lock);
    m_done[static_cast<size_t>(i)] = 1;
    ReleaseSRWLockExclusive(&m_lock);
    WakeAllConditionVariable(&m_doneWake);
    return true;
}

void CEventListLoader::ReadList(tLOADEDLIST& list, tEVENTFACTS* facts)
{
    CView view(m_mapping, m_fileEnd);
    tRECORDCARVER carver = {m_project->pRecordPool, nullptr, nullptr, 0, 0};
    std::unordered_map<tMEDIAPOOLNODE*, int32_t> uses;
    try {
        list.events.reserve(static_cast<size_t>((list.end - list.begin) / kEventBytesGuess));
    } catch (...) {
    }
    uint64_t pos = list.begin;
    while (list.end - pos >= 24 && !m_quit) {
        tHEAD c;
        if (!view.Head(pos, list.end, &c))
            break;
        if (!c.isList || !Persist_SameId(c.type, CHUNKID_EVENT_LIST)) {
            pos = c.next;
            continue;
        }
        if (c.dataEnd - c.dataStart > kMaxEventListBytes)
            break;
        const uint8_t* bytes = view.At(c.dataStart, c.dataEnd - c.dataStart);
        tLOADEDPARTS parts;
        if (!bytes || !CollectParts(bytes, c, m_video, &parts))
            break;
        tEVENT* e = nullptr;
        tMEDIAPOOLNODE* node = nullptr;
        if (Persist_BuildLoadedEvent(m_project, &carver, parts, *m_byId, &e, &node) != NK_S_OK)
            break;
        // Each event goes behind the ones before it, as the readers would insert it.
        if (!list.events.empty()) {
            const tEVENT* last = list.events.back();
            if (Event_CompareOrder(last->nStart, last->nLength, e->nStart, e->nLength) > 0) {
                Event_FreeLoaded(e);
                break;
            }
        }
        try {
            list.events.push_back(e);
            if (node)
                ++uses[node];
        } catch (...) {
            if (!list.events.empty() && list.events.back() == e)
                list.events.pop_back();
            Event_FreeLoaded(e);
            break;
        }
        if (node)
            ++list.takes;
        uint64_t id = e->nId & 0x0FFFFFFFFFFFFFFFull;
        if (id > list.maxId)
            list.maxId = id;
        if (e->pszName)
            list.named = true;
        facts->Note(e, e->nType);
        pos = c.next;
    }
    RecordPool_EndCarving(&carver);
    try {
        list.uses.assign(uses.begin(), uses.end());
    } catch (...) {
        // Without room to hand the uses over, nothing of the list is kept.
        for (tEVENT* e : list.events)
            Event_FreeLoaded(e);
        list.events.clear();
        list.takes = 0;
        pos = list.begin;
    }
    list.stop = pos;
}
