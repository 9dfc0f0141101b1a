// The project file: a Wave64 container of GUID chunks, written in a fixed nesting and order and
// read with bounds on every size it declares.
#include "persist/chunk_ids.h"
#include "persist/persist_internal.h"
#include "persist/event_load.h"
#include "persist/media_open.h"
#include "framework/mem.h"
#include "framework/parallel.h"

#include "include/event.h"
#include "include/take.h"
#include "include/track.h"
#include "media/media.h"
#include "model/bus_model.h"
#include "model/bus_strip_state.h"
#include "model/bus_strips.h"
#include "model/event.h"
#include "model/markers.h"
#include "model/media_bin.h"
#include "model/pancrop.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/segments.h"
#include "model/take.h"
#include "model/track.h"
#include "resources/media_res.h"
#include "nkfile.h"
#include "nkprintf.h"
#include "nkriff.h"

#include <string.h>
#include <algorithm>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>
#include <wchar.h>

NKRESULT Take_PersistFile(tTAKE* take, IStream* stream);

namespace {

// ---- the chunk table ------------------------------------------------------------------------

struct tOBJECTCHUNK {
    const GUID* id;
    int32_t kind;
};

// Object chunks and the kinds behind them.
const tOBJECTCHUNK kObjectChunks[] = {
    {&CHUNKID_SETTINGS, OBJKIND_PROJECTSETTINGS},
    {&CHUNKID_EVENT, OBJKIND_EVENT},
    {&CHUNKID_TRACK, OBJKIND_TRACK},
    {&CHUNKID_AUDIOBLOCK, OBJKIND_AUDIOTRACKBLOCK},
    {&CHUNKID_VIDEOBLOCK, OBJKIND_VIDEOTRACKBLOCK},
    {&CHUNKID_AUDIOFX, OBJKIND_AUDIOFXSTATE},
    {&CHUNKID_AUDIOPROPS, OBJKIND_AUDIOEVENTPROPS},
    {&CHUNKID_VIDEOPROPS, OBJKIND_VIDEOEVENTPROPS},
    {&CHUNKID_ENVSET, OBJKIND_ENVELOPESET},
    {&CHUNKID_ENVELOPE, OBJKIND_ENVELOPE},
    {&CHUNKID_GROUP, OBJKIND_EVENTGROUP},
    {&CHUNKID_PRERENDER, OBJKIND_PRERENDERFILE},
    {&CHUNKID_MARKER, OBJKIND_MARKER},
    {&CHUNKID_SUMMARY, OBJKIND_SUMMARY},
    {&CHUNKID_LEGACYMOTION, OBJKIND_MOTION},
    {&CHUNKID_PANCROP, OBJKIND_PANCROP},
};

// The project's marker lists, each with the list chunk it is kept in, in file order.
struct tMARKERLIST {
    const GUID* type;
    tNKLIST* tPROJECT::*list;
};
const tMARKERLIST kMarkerLists[] = {
    {&CHUNKID_MARKERS_LIST, &tPROJECT::pMarkers},
    {&CHUNKID_REGIONS_LIST, &tPROJECT::pRegions},
    {&CHUNKID_CMDMARKERS_LIST, &tPROJECT::pCommandMarkers},
    {&CHUNKID_CDTRACKS_LIST, &tPROJECT::pCdTracks},
    // Older files have none: the list stays empty.
    {&CHUNKID_KEYFRAMEMARKERS_LIST, &tPROJECT::pKeyframeMarkers},
};

struct tCHUNKHANDLER {
    GUID id;
    PFNCHUNKWRITE pfnWrite;
    PFNCHUNKREAD pfnRead;
};

const int kMaxHandlers = 32;
tCHUNKHANDLER g_Handlers[kMaxHandlers];
int g_HandlerCount;

const tCHUNKHANDLER* FindHandler(const GUID* id)
{
    for (int i = 0; i < g_HandlerCount; ++i)
        if (Persist_SameId(g_Handlers[i].id, *id))
            return &g_Handlers[i];
    return nullptr;
}

int32_t KindOfChunk(const GUID* id)
{
    for (const tOBJECTCHUNK& c : kObjectChunks)
        if (Persist_SameId(*c.id, *id))
            return c.kind;
    return 0;
}

// Whether a chunk id's writer (write) or reader is plugged in in this build: its own handler's,
// else its object kind's.
bool IsPlugged(const GUID* id, bool write)
{
    Persist_RegisterRecords();
    if (const tCHUNKHANDLER* h = FindHandler(id))
        return write ? h->pfnWrite != nullptr : h->pfnRead != nullptr;
    int32_t kind = KindOfChunk(id);
    return kind && ProjIo_HasKind(kind);
}

bool CanWrite(const GUID* id)
{
    return IsPlugged(id, true);
}

inline uint64_t Align8(uint64_t v)
{
    return (v + 7) & ~static_cast<uint64_t>(7);
}

// ---- the buffered file ----

// The container runs on a buffered file, since it reads and writes the file in many small pieces:
// the caller's own, or one made over the caller's handle for the call. The file-handle stream on
// that handle reads through it meanwhile, so both see one position.
class CBufferedFile {
public:
    CBufferedFile(HANDLE file, IStream* stream) : m_raw(file), m_file(file)
    {
        if (NkFile_IsBuffered(file))
            return;
        HANDLE buffered = NkFile_Attach(file, 0);
        if (!buffered)
            return;  // not a disk file, or no memory for the buffer: the handle serves as it is
        m_file = buffered;
        m_stream = FileStream_FromIStream(stream);
        if (m_stream && FileStream_GetHandle(m_stream) == file)
            FileStream_SetHandle(m_stream, buffered);
        else
            m_stream = nullptr;
    }
    ~CBufferedFile() { Close(NK_S_OK); }
    CBufferedFile(const CBufferedFile&) = delete;
    CBufferedFile& operator=(const CBufferedFile&) = delete;

    HANDLE Get() const { return m_file; }

    // Writes what is buffered and gives the stream its handle back; a write failure replaces a
    // success (nothing the caller wrote may be lost unreported).
    NKRESULT Close(NKRESULT hr)
    {
        if (m_file == m_raw)
            return hr;
        if (m_stream)
            FileStream_SetHandle(m_stream, m_raw);
        NKRESULT written = NkFile_Detach(m_file);
        m_file = m_raw;
        m_stream = nullptr;
        return NK_SUCCEEDED(hr) && NK_FAILED(written) ? written : hr;
    }

private:
    HANDLE m_raw;
    HANDLE m_file;
    CFileHandleStream* m_stream = nullptr;
};

// ---- jobs ----

bool Cancelled(const tPROJFILEJOB* job)
{
    return job && job->pFlags && (*job->pFlags & 1);
}

void SetProgress(tPROJFILEJOB* job, int32_t percent)
{
    if (!job)
        return;
    if (percent < 0)
        percent = 0;
    if (percent > 100)
        percent = 100;
    job->nLastProgress = percent;
    if (job->pfnSetProgress)
        job->pfnSetProgress(job->pContext, percent);
}

// ---- writing ----

// Every chunk body is made in memory and framed with one call, so that a failing writer leaves
// nothing behind and a chunk costs few system calls.
// One memory stream for each thread that writes, released when the thread ends. It is kept in
// fiber-local storage, whose callback runs as the thread ends: a thread_local object's destructor
// runs here after the thread's own storage is gone, and crashed a worker thread as it ended.
class CThreadBody {
public:
    CThreadBody() : m_slot(FlsAlloc(Release)) {}
    CThreadBody(const CThreadBody&) = delete;
    CThreadBody& operator=(const CThreadBody&) = delete;
    IStream* Get()
    {
        if (m_slot == FLS_OUT_OF_INDEXES)
            return nullptr;
        IStream* stream = static_cast<IStream*>(FlsGetValue(m_slot));
        if (!stream) {
            stream = ByteStream_Create();
            if (stream && !FlsSetValue(m_slot, stream)) {
                stream->Release();
                stream = nullptr;
            }
        }
        return stream;
    }

private:
    static void WINAPI Release(void* stream)
    {
        if (stream)
            static_cast<IStream*>(stream)->Release();
    }
    DWORD m_slot;
};
CThreadBody g_Body;

IStream* Body()
{
    IStream* body = g_Body.Get();
    if (body)
        ByteStream_Reset(body);
    return body;
}

NKRESULT FrameBody(HANDLE file, const GUID* id, IStream* body)
{
    uint32_t size = 0;
    const uint8_t* data = ByteStream_Data(body, &size);
    return riff64_WriteChunk(file, id, size ? data : reinterpret_cast<const uint8_t*>(""), size);
}

// A run of chunks gathered in memory and written to the file in one call: a track's events are
// many small lists, each of which would otherwise cost a dozen calls on the file (and a seek back
// for each list's size). The bytes are those the chunk calls on the file would write.
class CChunkImage {
public:
    CChunkImage() = default;
    CChunkImage(const CChunkImage&) = delete;
    CChunkImage& operator=(const CChunkImage&) = delete;
    // Starts gathering at the file's position; false (nothing gathered) when the position is unknown.
    bool Begin(HANDLE file)
    {
        m_file = file;
        m_size = 0;
        return NK_SUCCEEDED(NkFile_Tell(file, &m_base));
    }
    NKRESULT BeginList(const GUID* type, int64_t* location)
    {
        uint8_t* at = Grow(40);
        if (!at)
            return NK_E_OUTOFMEMORY;
        *location = static_cast<int64_t>(at - m_bytes.get());
        const uint64_t size = 40;
        memcpy(at, &NKRIFF64_ID_LIST, 16);
        memcpy(at + 16, &size, 8);
        memcpy(at + 24, type, 16);
        return NK_S_OK;
    }
    // The list's real size, and zeros up to the file's next 8-byte boundary.
    NKRESULT EndList(int64_t location)
    {
        uint64_t size = m_size - static_cast<size_t>(location);
        memcpy(m_bytes.get() + location + 16, &size, 8);
        size_t pad = static_cast<size_t>((8 - static_cast<uint64_t>(m_base + static_cast<int64_t>(m_size)) % 8) % 8);
        if (!pad)
            return NK_S_OK;
        uint8_t* at = Grow(pad);
        if (!at)
            return NK_E_OUTOFMEMORY;
        memset(at, 0, pad);
        return NK_S_OK;
    }
    NKRESULT Chunk(const GUID* id, const uint8_t* data, uint32_t bytes)
    {
        uint8_t* at = ChunkRoom(id, bytes);
        if (!at)
            return NK_E_OUTOFMEMORY;
        if (bytes)
            memcpy(at, data, bytes);
        return NK_S_OK;
    }
    // Room for a chunk's body of the given size, framed and padded; its writer fills it. Null when
    // out of memory.
    uint8_t* ChunkRoom(const GUID* id, uint32_t bytes)
    {
        uint64_t size = 24 + static_cast<uint64_t>(bytes);
        size_t pad = static_cast<size_t>(Align8(size) - size);
        uint8_t* at = Grow(static_cast<size_t>(size) + pad);
        if (!at)
            return nullptr;
        memcpy(at, id, 16);
        memcpy(at + 16, &size, 8);
        memset(at + size, 0, pad);
        return at + 24;
    }
    size_t Size() const { return m_size; }
    // Where the image's end lies in the file.
    int64_t Position() const { return m_base + static_cast<int64_t>(m_size); }
    // Starts gathering in memory alone, for bytes that go to an 8-byte boundary of the file
    // (where they go only decides the padding).
    void BeginInMemory()
    {
        m_file = nullptr;
        m_base = 0;
        m_size = 0;
    }
    // Writes what was gathered and then what part gathered in memory.
    NKRESULT FlushWith(const CChunkImage& part)
    {
        NKRESULT hr = Flush();
        if (NK_FAILED(hr) || !part.m_size)
            return hr;
        hr = NkFile_Write(m_file, part.m_bytes.get(), static_cast<uint32_t>(part.m_size));
        m_base += static_cast<int64_t>(part.m_size);
        return NK_FAILED(hr) ? NK_E_WRITEFAILED : NK_S_OK;
    }
    // Writes what was gathered; the image goes on from the new position.
    NKRESULT Flush()
    {
        if (!m_size)
            return NK_S_OK;
        NKRESULT hr = NkFile_Write(m_file, m_bytes.get(), static_cast<uint32_t>(m_size));
        m_base += static_cast<int64_t>(m_size);
        m_size = 0;
        return NK_FAILED(hr) ? NK_E_WRITEFAILED : NK_S_OK;
    }

private:
    // Room for n more bytes at the end, or null.
    uint8_t* Grow(size_t n)
    {
        if (n > m_capacity - m_size) {
            if (n > (size_t(1) << 30) - m_size)
                return nullptr;
            size_t capacity = m_capacity ? m_capacity : 64 * 1024;
            while (capacity - m_size < n)
                capacity *= 2;
            std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[capacity]);
            if (!bytes)
                return nullptr;
            if (m_size)
                memcpy(bytes.get(), m_bytes.get(), m_size);
            m_bytes = std::move(bytes);
            m_capacity = capacity;
        }
        uint8_t* at = m_bytes.get() + m_size;
        m_size += n;
        return at;
    }

    HANDLE m_file = nullptr;
    int64_t m_base = 0;
    std::unique_ptr<uint8_t[]> m_bytes;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

// How much an image gathers before it is written: what a buffered file holds, so that the file
// takes it without a copy through its buffer.
const size_t kImageFlushBytes = NKFILE_DEFAULTBUFFER;

struct tWRITER {
    HANDLE file;
    IStream* stream;
    tPROJECT* project;
    tPROJFILEJOB* job;
    IStream* body;                // the chunk bodies' memory stream of this write, made once
    CChunkImage* image = nullptr; // where chunks go meanwhile instead of the file, when set
    int inPlace = -1;             // whether event records are written straight into the image (-1: not known)
    CChunkImage* events = nullptr; // the image of the tracks' events, kept for the whole write
    struct tEVENTBANDS* bands = nullptr; // the images events are made in on several threads, likewise
};

// A chunk's body made by its writer (its own handler's, else its object kind's) into body;
// S_FALSE when the record has nothing to write and leaves no chunk.
NKRESULT MakeChunkBody(IStream* body, const GUID* chunkId, void* object, void* extra)
{
    if (Persist_SameId(*chunkId, CHUNKID_MEDIA))
        return NK_E_UNEXPECTED;
    ByteStream_Reset(body);
    NKRESULT hr;
    if (const tCHUNKHANDLER* h = FindHandler(chunkId)) {
        hr = h->pfnWrite ? h->pfnWrite(object, extra, body) : NK_E_UNEXPECTED;
    } else if (int32_t kind = KindOfChunk(chunkId)) {
        hr = ProjIo_WriteObject(object, kind, extra, body, 0, nullptr);
    } else {
        return NK_E_UNEXPECTED;
    }
    if (NK_FAILED(hr))
        return hr;
    // A record that has nothing to write (a prerendered file never rendered) leaves no chunk: an
    // empty one would not read back.
    uint32_t size = 0;
    ByteStream_Data(body, &size);
    return hr == NK_S_FALSE && size == 0 ? NK_S_FALSE : NK_S_OK;
}

NKRESULT WriteChunkBody(HANDLE file, IStream* body, const GUID* chunkId, void* object, void* extra)
{
    NKRESULT hr = MakeChunkBody(body, chunkId, object, extra);
    if (hr != NK_S_OK)
        return NK_FAILED(hr) ? hr : NK_S_OK;
    return FrameBody(file, chunkId, body);
}

// The body framed as a chunk, in the writer's image or in the file.
NKRESULT Frame(tWRITER& w, const GUID* id)
{
    if (!w.image)
        return FrameBody(w.file, id, w.body);
    uint32_t size = 0;
    const uint8_t* data = ByteStream_Data(w.body, &size);
    return w.image->Chunk(id, data, size);
}

NKRESULT WriteChunk(tWRITER& w, const GUID* chunkId, void* object, void* extra)
{
    NKRESULT hr = MakeChunkBody(w.body, chunkId, object, extra);
    if (hr != NK_S_OK)
        return NK_FAILED(hr) ? hr : NK_S_OK;
    return Frame(w, chunkId);
}

// One of the event list's common records (EVREC_*): straight into the image when its writer is
// this module's own, else through its chunk writer.
NKRESULT WriteEventRecord(tWRITER& w, const GUID* chunkId, int32_t what, void* object, void* extra)
{
    if (w.image) {
        if (w.inPlace < 0)
            w.inPlace = Persist_WritesEventRecordsInPlace() ? 1 : 0;
        uint32_t size = w.inPlace ? Persist_EventRecordBodySize(what, object) : 0;
        if (size) {
            uint8_t* at = w.image->ChunkRoom(chunkId, size);
            if (!at)
                return NK_E_OUTOFMEMORY;
            Persist_WriteEventRecordInPlace(what, object, at);
            return NK_S_OK;
        }
    }
    return WriteChunk(w, chunkId, object, extra);
}

NKRESULT BeginList(tWRITER& w, const GUID* type, int64_t* location)
{
    return w.image ? w.image->BeginList(type, location) : riff64_PrepareList(w.file, type, location);
}

NKRESULT EndList(tWRITER& w, int64_t location)
{
    return w.image ? w.image->EndList(location) : riff64_CompleteChunk(w.file, location);
}

NKRESULT WriteMediaChunk(tWRITER& w, tMEDIA* media)
{
    ByteStream_Reset(w.body);
    NKRESULT hr = Media_Persist(media, w.body, nullptr);
    return NK_FAILED(hr) ? hr : Frame(w, &CHUNKID_MEDIA);
}

NKRESULT WriteMediaList(tWRITER& w)
{
    tMEDIAPOOL* pool = &w.project->mediaPool;
    if (!pool->bTree || pool->nCount < 1)
        return NK_S_OK;
    int64_t list;
    NKRESULT hr = BeginList(w, &CHUNKID_MEDIA_LIST, &list);
    // Every media that is not a subclip first, then the subclips, each pass in pool order.
    for (int pass = 0; pass < 2 && NK_SUCCEEDED(hr); ++pass) {
        for (tMEDIAPOOLNODE* n = MediaPool_Begin(pool); n != MediaPool_End(pool) && NK_SUCCEEDED(hr);
             n = MediaPoolIter_Next(pool, n)) {
            bool subclip = (n->pMedia->dwFlags & MEDIAF_SUBCLIP) != 0;
            if (subclip == (pass == 1))
                hr = WriteMediaChunk(w, n->pMedia);
        }
    }
    if (NK_SUCCEEDED(hr))
        hr = EndList(w, list);
    return hr;
}

// A list holding one record chunk (a track block, event properties, a motion block ...).
NKRESULT WriteInnerList(tWRITER& w, const GUID* type, const GUID* chunk, void* object, void* extra)
{
    int64_t list;
    NKRESULT hr = BeginList(w, type, &list);
    if (NK_SUCCEEDED(hr))
        hr = WriteChunk(w, chunk, object, extra);
    if (NK_SUCCEEDED(hr))
        hr = EndList(w, list);
    return hr;
}

// An envelope set with its envelopes, when the set has an envelope list and its record is
// plugged in. owner is what the set belongs to (a track, an event, or the set itself).
NKRESULT WriteEnvelopeList(tWRITER& w, const GUID* type, tENVELOPESET* set, void* owner)
{
    if (!set->pEnvelopes || !CanWrite(&CHUNKID_ENVSET))
        return NK_S_OK;
    int64_t list;
    NKRESULT hr = BeginList(w, type, &list);
    if (NK_SUCCEEDED(hr))
        hr = WriteChunk(w, &CHUNKID_ENVSET, set, owner);
    // Envelopes are there only once their record is plugged in.
    int32_t envelopes = CanWrite(&CHUNKID_ENVELOPE) ? set->pEnvelopes->nCount : 0;
    for (int32_t i = 0; i < envelopes && NK_SUCCEEDED(hr); ++i) {
        void* envelope = *static_cast<void**>(NkList_GetItemAddress(set->pEnvelopes, i));
        hr = WriteChunk(w, &CHUNKID_ENVELOPE, envelope, set);
    }
    if (NK_SUCCEEDED(hr))
        hr = EndList(w, list);
    return hr;
}

// A video effect list: written whenever the chain list exists (also empty), once plug-ins can
// be written.
NKRESULT WriteChainList(tWRITER& w, const GUID* type, tNKLIST* chain, void* owner)
{
    if (!chain || (chain->nCount && !CanWrite(&CHUNKID_VIDEOFX)))
        return NK_S_OK;
    int64_t list;
    NKRESULT hr = BeginList(w, type, &list);
    for (int32_t i = 0; i < chain->nCount && NK_SUCCEEDED(hr); ++i)
        hr = WriteChunk(w, &CHUNKID_VIDEOFX, NkList_GetItemAddress(chain, i), owner);
    if (NK_SUCCEEDED(hr))
        hr = EndList(w, list);
    return hr;
}

// The video properties with, inside their list, the transitions' envelope sets.
NKRESULT WriteVideoPropsList(tWRITER& w, tEVENT* e)
{
    tVIDEOEVENTPROPS* props = e->props.pVideo;
    int64_t list;
    NKRESULT hr = BeginList(w, &CHUNKID_VIDEOPROPS_LIST, &list);
    if (NK_SUCCEEDED(hr))
        hr = WriteChunk(w, &CHUNKID_VIDEOPROPS, props, e);
    if (NK_SUCCEEDED(hr))
        hr = WriteEnvelopeList(w, &CHUNKID_FADEIN_ENV_LIST, &props->fadeInEnvelopes, &props->fadeInEnvelopes);
    if (NK_SUCCEEDED(hr))
        hr = WriteEnvelopeList(w, &CHUNKID_FADEOUT_ENV_LIST, &props->fadeOutEnvelopes, &props->fadeOutEnvelopes);
    if (NK_SUCCEEDED(hr))
        hr = EndList(w, list);
    return hr;
}

NKRESULT WriteEventList(tWRITER& w, tEVENT* e)
{
    int64_t list;
    NKRESULT hr = BeginList(w, &CHUNKID_EVENT_LIST, &list);
    if (NK_SUCCEEDED(hr))
        hr = WriteEventRecord(w, &CHUNKID_EVENT, EVREC_EVENT, e, nullptr);
    for (int32_t i = 0; i < Event_GetTakeCount(e) && NK_SUCCEEDED(hr); ++i) {
        tTAKE* take = Event_GetTake(e, i);
        if (take && take->pMedia)
            hr = WriteEventRecord(w, &CHUNKID_TAKE, EVREC_TAKE, take, e);
    }
    if (NK_SUCCEEDED(hr))
        if (tENVELOPESET* set = Event_Envelopes(e))
            hr = WriteEnvelopeList(w, &CHUNKID_EVENT_ENV_LIST, set, e);
    if (NK_SUCCEEDED(hr) && e->nType == TRACKTYPE_AUDIO && e->props.pAudio) {
        int64_t props;
        hr = BeginList(w, &CHUNKID_AUDIOPROPS, &props);
        if (NK_SUCCEEDED(hr))
            hr = WriteEventRecord(w, &CHUNKID_AUDIOPROPS, EVREC_AUDIOPROPS, const_cast<tAUDIOEVENTPROPS*>(e->props.pAudio), e);
        if (NK_SUCCEEDED(hr))
            hr = EndList(w, props);
    } else if (NK_SUCCEEDED(hr) && e->nType == TRACKTYPE_VIDEO && e->props.pVideo) {
        tVIDEOEVENTPROPS* props = e->props.pVideo;
        hr = WriteVideoPropsList(w, e);
        if (NK_SUCCEEDED(hr))
            hr = WriteChainList(w, &CHUNKID_EVENTFX_LIST, props->pFxChain, e);
        // Motion and pan/crop are written by the motion code's records, when it holds them.
        if (NK_SUCCEEDED(hr) && props->pMotion && CanWrite(&CHUNKID_LEGACYMOTION))
            hr = WriteInnerList(w, &CHUNKID_EVENTMOTION_LIST, &CHUNKID_LEGACYMOTION, props->pMotion, e);
        if (NK_SUCCEEDED(hr) && props->pPanCrop && PanCrop_IsModified(static_cast<tPANCROP*>(props->pPanCrop)) &&
            CanWrite(&CHUNKID_PANCROP))
            hr = WriteChunk(w, &CHUNKID_PANCROP, props->pPanCrop, e);
    }
    if (NK_SUCCEEDED(hr))
        hr = EndList(w, list);
    return hr;
}

// How many events ahead a walk over a track's events asks for their records, and how much of each:
// the record with its inline properties, first take and name.
const int32_t kPrefetchAhead = 4;
const size_t kPrefetchBytes = 512;

void PrefetchEvent(const tEVENT* e)
{
    const char* at = reinterpret_cast<const char*>(e);
    for (size_t i = 0; i < kPrefetchBytes; i += 64)
        __builtin_prefetch(at + i);
}

// Events of an audio track made on several threads a round at a time, each band into an image
// of its own, and written in their order: the same bytes one thread makes, a few times sooner.
// A round bounds the memory the bands hold; video events are left to one thread, since their
// effect chains are plug-ins'.
const int32_t kEventsPerRound = 8192;
const int32_t kParallelEventsFrom = 1024;
const int64_t kEventWriteCost = 256;

// The band images of a whole write, kept from track to track (new ones for each would take their
// pages from the system anew), with room made before the bands run so that none of them
// allocates under the lock: a round has at most a few bands a thread.
struct tEVENTBANDS {
    static constexpr size_t kMostBands = 64;
    struct tPART {
        int32_t first;
        NKRESULT hr;
        CChunkImage* image;
    };
    std::vector<tPART> parts;
    std::vector<std::unique_ptr<CChunkImage>> images;
    std::vector<CChunkImage*> spare;
    bool Ready()
    {
        try {
            parts.reserve(kMostBands);
            images.reserve(kMostBands);
            spare.reserve(kMostBands);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
};

// Only where every record of an audio event is written by this module's own writers, which only
// read the event: another's may not expect several threads at once.
bool WritesEventsInParallel(tWRITER& w, const tTRACK* t, const CChunkImage& image, int32_t events)
{
    if (!w.bands || t->nType != TRACKTYPE_AUDIO || events < kParallelEventsFrom || image.Position() % 8 != 0)
        return false;
    // The allocation test hook counts blocks in the order one thread makes them.
    if (Mem_CountsEachBlock() || Parallel_ThreadCount() < 2)
        return false;
    if (w.inPlace < 0)
        w.inPlace = Persist_WritesEventRecordsInPlace() ? 1 : 0;
    return w.inPlace == 1 && Persist_WritesEnvelopesAsBuilt();
}

NKRESULT WriteEventsInParallel(tWRITER& w, CChunkImage& image, tEVENT* const* list, int32_t events)
{
    tEVENTBANDS& bands = *w.bands;
    if (!bands.Ready())
        return NK_E_OUTOFMEMORY;
    std::vector<tEVENTBANDS::tPART>& parts = bands.parts;
    std::vector<std::unique_ptr<CChunkImage>>& images = bands.images;
    std::vector<CChunkImage*>& spare = bands.spare;
    constexpr size_t kMostBands = tEVENTBANDS::kMostBands;
    SRWLOCK lock = SRWLOCK_INIT;
    NKRESULT hr = NK_S_OK;
    for (int32_t round = 0; round < events && NK_SUCCEEDED(hr); round += kEventsPerRound) {
        const int32_t count = events - round < kEventsPerRound ? events - round : kEventsPerRound;
        parts.clear();
        Parallel_ForBands(count, kEventWriteCost, [&](int32_t first, int32_t end) {
            CChunkImage* own = nullptr;
            AcquireSRWLockExclusive(&lock);
            if (!spare.empty()) {
                own = spare.back();
                spare.pop_back();
            } else if (images.size() < kMostBands) {
                images.emplace_back(new (std::nothrow) CChunkImage);
                own = images.back().get();
            }
            ReleaseSRWLockExclusive(&lock);
            NKRESULT made = own ? NK_S_OK : NK_E_OUTOFMEMORY;
            if (own) {
                own->BeginInMemory();
                tWRITER part = w;
                part.image = own;
                part.body = Body();
                if (!part.body)
                    made = NK_E_OUTOFMEMORY;
                const int32_t stop = round + end;
                for (int32_t i = round + first; i < stop && NK_SUCCEEDED(made); ++i) {
                    if (i + kPrefetchAhead < stop)
                        PrefetchEvent(list[i + kPrefetchAhead]);
                    made = WriteEventList(part, list[i]);
                }
            }
            AcquireSRWLockExclusive(&lock);
            if (parts.size() < kMostBands)
                parts.push_back(tEVENTBANDS::tPART{first, made, own});
            else
                hr = NK_E_OUTOFMEMORY;
            ReleaseSRWLockExclusive(&lock);
        });
        std::sort(parts.begin(), parts.end(),
                  [](const tEVENTBANDS::tPART& a, const tEVENTBANDS::tPART& b) { return a.first < b.first; });
        for (const tEVENTBANDS::tPART& part : parts) {
            if (NK_SUCCEEDED(hr))
                hr = NK_FAILED(part.hr) ? part.hr : image.FlushWith(*part.image);
            if (part.image)
                spare.push_back(part.image);
        }
        if (NK_SUCCEEDED(hr) && Cancelled(w.job))
            hr = NK_E_CANCELLED;
    }
    return hr;
}

NKRESULT WriteTrackList(tWRITER& w, tTRACK* t)
{
    int64_t list;
    NKRESULT hr = BeginList(w, &CHUNKID_TRACK_LIST, &list);
    if (NK_SUCCEEDED(hr))
        hr = WriteChunk(w, &CHUNKID_TRACK, t, nullptr);
    int32_t events = Track_GetEventCount(t);
    if (NK_SUCCEEDED(hr) && events > 0) {
        int64_t el;
        hr = BeginList(w, &CHUNKID_TRACK, &el);
        // The events go through an image, written a megabyte at a time; a whole-file write keeps
        // one for all tracks (a new one for each would take its pages from the system anew).
        CChunkImage own;
        CChunkImage& image = w.events ? *w.events : own;
        CChunkImage* outer = w.image;
        if (NK_SUCCEEDED(hr) && !outer && image.Begin(w.file))
            w.image = &image;
        tEVENT* const* list = Track_Events(t);
        const bool parallel = NK_SUCCEEDED(hr) && w.image == &image && WritesEventsInParallel(w, t, image, events);
        if (parallel)
            hr = WriteEventsInParallel(w, image, list, events);
        for (int32_t i = 0; !parallel && i < events && NK_SUCCEEDED(hr); ++i) {
            // The events of a big project lie far apart: the next ones are fetched meanwhile.
            if (i + kPrefetchAhead < events)
                PrefetchEvent(list[i + kPrefetchAhead]);
            hr = WriteEventList(w, list[i]);
            if (NK_SUCCEEDED(hr) && w.image == &image && image.Size() >= kImageFlushBytes)
                hr = image.Flush();
            if (NK_SUCCEEDED(hr) && (i & 1023) == 1023 && Cancelled(w.job))
                hr = NK_E_CANCELLED;
        }
        if (w.image == &image) {
            w.image = outer;
            if (NK_SUCCEEDED(hr))
                hr = image.Flush();
        }
        if (NK_SUCCEEDED(hr))
            hr = EndList(w, el);
    }
    if (NK_SUCCEEDED(hr))
        hr = WriteEnvelopeList(w, &CHUNKID_TRACK_ENV_LIST, &t->envelopes, t);
    if (NK_SUCCEEDED(hr) && t->nType == TRACKTYPE_AUDIO) {
        hr = WriteInnerList(w, &CHUNKID_AUDIOBLOCK_LIST, &CHUNKID_AUDIOBLOCK, &t->block.audio, t);
        tNKLIST* chain = t->block.audio.pFxChain;
        if (NK_SUCCEEDED(hr) && chain && chain->nCount > 0 && CanWrite(&CHUNKID_AUDIOFX)) {
            int64_t fx;
            hr = BeginList(w, &CHUNKID_AUDIOFX_LIST, &fx);
            for (int32_t i = 0; i < chain->nCount && NK_SUCCEEDED(hr); ++i)
                hr = WriteChunk(w, &CHUNKID_AUDIOFX, NkList_GetItemAddress(chain, i), t);
            if (NK_SUCCEEDED(hr))
                hr = EndList(w, fx);
        }
    } else if (NK_SUCCEEDED(hr) && t->nType == TRACKTYPE_VIDEO) {
        tVIDEOTRACKBLOCK& v = t->block.video;
        hr = WriteInnerList(w, &CHUNKID_VIDEOBLOCK_LIST, &CHUNKID_VIDEOBLOCK, &v, t);
        // The track's own motion, then its parent motion.
        const GUID* motionLists[] = {&CHUNKID_TRACKMOTION_LIST, &CHUNKID_PARENTMOTION_LIST};
        tTRACKMOTION* blocks[] = {&v.motion, &v.parentMotion};
        for (int i = 0; i < 2 && NK_SUCCEEDED(hr); ++i)
            if ((blocks[i]->dwFlags & TRKMOTION_PRESENT) && CanWrite(&CHUNKID_MOTIONBLOCK))
                hr = WriteInnerList(w, motionLists[i], &CHUNKID_MOTIONBLOCK, blocks[i], t);
        // The older motion record stays with the track until its motion is converted.
        if (NK_SUCCEEDED(hr) && v.pMotion && CanWrite(&CHUNKID_LEGACYMOTION))
            hr = WriteInnerList(w, &CHUNKID_OLD_TRACKMOTION_LIST, &CHUNKID_LEGACYMOTION, v.pMotion, t);
        if (NK_SUCCEEDED(hr))
            hr = WriteChainList(w, &CHUNKID_TRACKFX_LIST, v.pFxChain, t);
        if (NK_SUCCEEDED(hr))
            hr = WriteChainList(w, &CHUNKID_COMPOSITE_LIST, v.composite.pCompositorChain, t);
        if (NK_SUCCEEDED(hr))
            hr = WriteChainList(w, &CHUNKID_PARENTCOMPOSITE_LIST, v.parentComposite.pCompositorChain, t);
    }
    if (NK_SUCCEEDED(hr))
        hr = EndList(w, list);
    return hr;
}

NKRESULT WriteTracks(tWRITER& w)
{
    tNKLIST* tracks = w.project->pTracks;
    int32_t count = tracks ? tracks->nCount : 0;
    // Events on the hidden ruler track call for the list too; that track itself is never written.
    if (count < 1 && Track_GetEventCount(Project_GetVideoRulerTrack(w.project)) < 1)
        return NK_S_OK;
    int64_t list;
    NKRESULT hr = BeginList(w, &CHUNKID_TRACKS_LIST, &list);
    for (int32_t i = 0; i < count && NK_SUCCEEDED(hr); ++i) {
        hr = WriteTrackList(w, *static_cast<tTRACK**>(NkList_GetItemAddress(tracks, i)));
        if (NK_SUCCEEDED(hr) && Cancelled(w.job))
            hr = NK_E_CANCELLED;
    }
    if (NK_SUCCEEDED(hr))
        hr = EndList(w, list);
    return hr;
}

// A list of one kind of entries, written only when its entry writer is plugged in.
// The buses: the routing block, then one record per strip of the project's strip list. A project
// the engine never routed writes back the strip records it was read with.
NKRESULT WriteBusList(tWRITER& w)
{
    if (!CanWrite(&CHUNKID_BUS_ROUTING) || !CanWrite(&CHUNKID_BUS_STRIP))
        return NK_S_OK;
    tPROJECT* p = w.project;
    int64_t list = 0;
    NKRESULT hr = BeginList(w, &CHUNKID_BUSES_LIST, &list);
    if (NK_FAILED(hr))
        return hr;
    hr = WriteChunk(w, &CHUNKID_BUS_ROUTING, p, nullptr);
    const int32_t strips = BusModel_GetStripCount(p);
    for (int32_t i = 0; NK_SUCCEEDED(hr) && i < strips; ++i) {
        tBUSSTRIPSTATE s;
        hr = BusStripState_Capture(p, BusModel_GetStripAt(p, i), 0, &s);
        if (NK_SUCCEEDED(hr))
            hr = WriteChunk(w, &CHUNKID_BUS_STRIP, &s, nullptr);
        BusStripState_Clear(&s);
    }
    if (!strips && p->audio.pSavedStrips && NK_SUCCEEDED(hr)) {
        IStream* saved = p->audio.pSavedStrips;
        LARGE_INTEGER zero = {};
        uint32_t count = 0;
        if (SUCCEEDED(saved->Seek(zero, STREAM_SEEK_SET, nullptr)) && NK_SUCCEEDED(Stream_ReadExact(saved, &count, 4)))
            for (uint32_t i = 0; NK_SUCCEEDED(hr) && i < count; ++i) {
                tBUSSTRIPSTATE s;
                hr = BusStripState_Read(saved, &s);
                if (NK_SUCCEEDED(hr))
                    hr = WriteChunk(w, &CHUNKID_BUS_STRIP, &s, nullptr);
                BusStripState_Clear(&s);
            }
    }
    NKRESULT end = EndList(w, list);
    return NK_FAILED(hr) ? hr : end;
}

// A bin's children: a list of item lists, each holding the item's record and, for a bin, the list
// of its own children.
NKRESULT WriteBinChildren(tWRITER& w, const tMEDIABIN* bin)
{
    int64_t list = 0;
    NKRESULT hr = BeginList(w, &CHUNKID_BINS_LIST, &list);
    std::vector<uint8_t> record;
    for (int32_t i = 0; NK_SUCCEEDED(hr) && i < MediaBin_GetItemCount(bin); ++i) {
        const void* item = MediaBin_GetItem(bin, i);
        int64_t itemList = 0;
        if (NK_FAILED(hr = BeginList(w, &CHUNKID_BIN_ITEM_LIST, &itemList)))
            break;
        record.clear();
        MediaBin_WriteRecord(item, &record);
        const uint32_t bytes = static_cast<uint32_t>(record.size());
        hr = w.image ? w.image->Chunk(&CHUNKID_BIN_ITEM, record.data(), bytes)
                     : riff64_WriteChunk(w.file, &CHUNKID_BIN_ITEM, record.data(), bytes);
        if (NK_SUCCEEDED(hr) && MediaBin_ItemKind(item) == MEDIABIN_KIND_BIN &&
            MediaBin_GetItemCount(static_cast<const tMEDIABIN*>(item)) > 0)
            hr = WriteBinChildren(w, static_cast<const tMEDIABIN*>(item));
        if (NK_SUCCEEDED(hr))
            hr = EndList(w, itemList);
    }
    if (NK_SUCCEEDED(hr))
        hr = EndList(w, list);
    return hr;
}

NKRESULT WriteEntryList(tWRITER& w, const GUID* type, const GUID* entry, tNKLIST* items, bool heapItems)
{
    if (!items || items->nCount < 1 || !CanWrite(entry))
        return NK_S_OK;
    int64_t list;
    NKRESULT hr = BeginList(w, type, &list);
    for (int32_t i = 0; i < items->nCount && NK_SUCCEEDED(hr); ++i) {
        void* item = NkList_GetItemAddress(items, i);
        if (heapItems)
            item = *static_cast<void**>(item);
        hr = WriteChunk(w, entry, item, w.project);
    }
    if (NK_SUCCEEDED(hr))
        hr = EndList(w, list);
    return hr;
}

// ---- reading ----

struct tREADER {
    HANDLE file;
    IStream* stream;
    CFileHandleStream* fileStream;   // when the stream is one (its window is set directly)
    tPROJECT* project;
    tPROJFILEJOB* job;
    uint64_t total;                  // S: the declared content length
    uint64_t fileEnd;                // 40 + S
    int32_t* trackLimit;
    wchar_t storedPath[260];
    wchar_t readPath[260];
    bool missingMedia;
    int depth;
    uint64_t at;                     // where the handle stands, when known (else kUnknown)
    int32_t trackIndex = -1;         // where a track read goes (-1: where its record says)
    // The pool's media by id, first in key order (as a search of the pool finds them), made once
    // the media list was read so that each take finds its media at once.
    std::unique_ptr<tMEDIABYID> mediaById;
    // The file's bytes around where the walk stands, read a megabyte at a time: chunk headers and the
    // small records of events are taken from memory, not by calls on the file for each.
    std::unique_ptr<uint8_t[]> window;
    uint32_t windowCapacity = 0;
    uint64_t windowStart = 0;
    uint32_t windowLength = 0;
    int inPlace = -1;                // whether event records are read from the window (-1: not known)
    uint64_t maxEventId = 0;         // the largest id (type bits off) of the events read
    // A project file's own disk handle, and the loader threads that read its tracks' events ahead.
    HANDLE rawFile = nullptr;
    std::unique_ptr<CEventListLoader> loader;
    // The loaders were asked to start ahead and would not (a project too small for them): each
    // ask scans the file's heads again, and a list of known media asks once per file.
    bool loaderRefused = false;
    // Of the events made, for a job's read: what the passes after it would look for.
    tEVENTFACTS facts;
    // The cutting of the tracks' segment lists as they come in, for a job that asks for it.
    CSegmentBuilds* builds = nullptr;
};

const uint64_t kUnknown = ~0ull;

// The window's size: large enough that a file is read in few calls, small beside the address space.
const uint32_t kWindowBytes = 1u << 20;
const uint32_t kFirstFillBytes = 64u << 10;

// The window read again to start at pos; see Bytes.
NKRESULT FillWindow(tREADER& r, uint64_t pos, uint32_t n, const uint8_t** bytes)
{
    if (pos > r.fileEnd || n > r.fileEnd - pos)
        return NK_E_BADDATA;
    if (!r.window) {
        // An image of a few events needs no megabyte.
        r.windowCapacity = r.fileEnd < kWindowBytes ? static_cast<uint32_t>(r.fileEnd) : kWindowBytes;
        if (r.windowCapacity < 64)
            r.windowCapacity = 64;
        r.window.reset(new (std::nothrow) uint8_t[r.windowCapacity]);
        if (!r.window)
            return NK_E_OUTOFMEMORY;
    }
    if (n > r.windowCapacity)
        return NK_E_BADDATA;
    uint64_t left = r.fileEnd - pos;
    uint32_t length = left < r.windowCapacity ? static_cast<uint32_t>(left) : r.windowCapacity;
    // Reading on from the window's end reads ever more; a jump (past a list stepped over, such as
    // a track's events the loaders read) starts small again: what follows it is a few small
    // chunks or another jump. The window's pages are asked only as far as the reads reach.
    const bool onward = r.windowLength && pos - r.windowStart <= r.windowLength + kFirstFillBytes;
    const uint32_t want = onward ? std::min(2 * r.windowLength, r.windowCapacity) : kFirstFillBytes;
    if (length > want)
        length = want > n ? want : n;
    r.windowLength = 0;
    r.at = kUnknown;
    uint32_t got = 0;
    if (NK_FAILED(NkFile_Seek(r.file, static_cast<int64_t>(pos))) ||
        NK_FAILED(NkFile_Read(r.file, r.window.get(), length, &got)) || got < n)
        return NK_E_BADDATA;
    r.windowStart = pos;
    r.windowLength = got;
    r.at = pos + got;
    *bytes = r.window.get();
    return NK_S_OK;
}

// [pos, pos + n) of the file, from the window (read there when it lacks them). Fails past the
// end of the file's bytes, on a read error, and for more than the window holds.
inline NKRESULT Bytes(tREADER& r, uint64_t pos, uint32_t n, const uint8_t** bytes)
{
    if (pos >= r.windowStart && pos - r.windowStart <= r.windowLength && n <= r.windowLength - (pos - r.windowStart) &&
        r.window) {
        *bytes = r.window.get() + (pos - r.windowStart);
        return NK_S_OK;
    }
    return FillWindow(r, pos, n, bytes);
}

// Nesting the reader follows: the fixed structures (a video event's transition envelopes lie six
// lists deep) with room to spare, plus the media bin tree, whose every level takes two lists (the
// children list and the item's list).
const int kMaxStructureDepth = 16;
const int kMaxBinLevels = 64;
// A bin's record: its header and a name of at most 259 characters and its terminator.
const uint64_t kMaxBinRecordBytes = 4096;
const int kMaxDepth = kMaxStructureDepth + 2 * kMaxBinLevels;

// One chunk header read inside [.., end): its data range and, for a list, its type.
struct tCHILD {
    tRIFF64CHUNK chunk;
    uint64_t dataStart;
    uint64_t dataEnd;     // unpadded end, within the parent
    uint64_t next;        // padded end, within the parent
    bool isList;
    GUID type;
};

// Reads the header at pos; the child must lie within its parent (only its padding may be missing).
NKRESULT ReadChild(tREADER& r, uint64_t pos, uint64_t end, tCHILD* c)
{
    if (end - pos < 24)
        return NK_E_BADDATA;
    const uint8_t* head = nullptr;
    NKRESULT hr = Bytes(r, pos, 24, &head);
    if (NK_FAILED(hr))
        return hr == NK_E_OUTOFMEMORY ? hr : NK_E_BADDATA;
    uint64_t size = 0;
    memcpy(&size, head + 16, 8);
    // A size that cannot hold its own header, or that no file can reach, is damage.
    if (size < 24 || size > (uint64_t(1) << 62) || size > end - pos)
        return NK_E_BADDATA;
    memcpy(&c->chunk.id, head, 16);
    c->chunk.size = size;
    c->chunk.start = static_cast<int64_t>(pos);
    c->dataStart = pos + 24;
    c->dataEnd = pos + size;
    uint64_t padded = Align8(size);
    c->next = padded > end - pos ? end : pos + padded;
    c->isList = size >= 40 && Persist_SameId(c->chunk.id, NKRIFF64_ID_LIST);
    if (c->isList) {
        const uint8_t* type = nullptr;
        if (NK_FAILED(Bytes(r, pos + 24, 16, &type)))
            return NK_E_BADDATA;
        memcpy(&c->type, type, 16);
        c->dataStart += 16;
    }
    return NK_S_OK;
}

// Puts the handle at pos for a reader that reads through the stream.
NKRESULT SeekTo(tREADER& r, uint64_t pos)
{
    if (r.at == pos)
        return NK_S_OK;
    r.at = kUnknown;
    if (NK_FAILED(riff64_RestoreLocation(r.file, static_cast<int64_t>(pos))))
        return NK_E_BADDATA;
    r.at = pos;
    return NK_S_OK;
}

// Whether an event list's record is read from the window: one of the records of every event,
// read by this module's own reader, small enough for the window.
bool InPlace(tREADER& r, const tCHILD& c)
{
    if (!Persist_SameId(c.chunk.id, CHUNKID_EVENT) && !Persist_SameId(c.chunk.id, CHUNKID_TAKE) &&
        !Persist_SameId(c.chunk.id, CHUNKID_AUDIOPROPS))
        return false;
    if (r.inPlace < 0)
        r.inPlace = Persist_ReadsEventRecordsInPlace() ? 1 : 0;
    return r.inPlace && c.dataEnd - c.dataStart <= kWindowBytes;
}

// Calls the reader of an object chunk over its data.
NKRESULT ReadObjectChunk(tREADER& r, const tCHILD& c, tPROJIOARGS* args)
{
    const uint8_t* bytes = nullptr;
    if (InPlace(r, c) && NK_SUCCEEDED(Bytes(r, c.dataStart, static_cast<uint32_t>(c.dataEnd - c.dataStart), &bytes)))
        return Persist_ReadEventRecordInPlace(c.chunk.id, bytes, static_cast<uint32_t>(c.dataEnd - c.dataStart), args);
    if (!r.fileStream)
        return NK_E_INVALIDARG;
    if (NK_FAILED(SeekTo(r, c.dataStart)))
        return NK_E_BADDATA;
    FileStream_SetWindowAt(r.fileStream, c.dataStart, c.dataEnd - c.dataStart, r.at);
    Persist_RegisterRecords();
    NKRESULT hr;
    if (const tCHUNKHANDLER* h = FindHandler(&c.chunk.id)) {
        hr = h->pfnRead ? h->pfnRead(r.stream, args) : NK_E_UNEXPECTED;
    } else if (int32_t kind = KindOfChunk(&c.chunk.id)) {
        hr = ProjIo_ReadObjectEx(kind, args, r.stream, 0, nullptr);
    } else {
        hr = NK_E_UNEXPECTED;
    }
    FileStream_EndWindow(r.fileStream);
    r.at = kUnknown;  // the reader moved the file; the next walk step positions it
    return hr;
}

bool IsId(const tCHILD& c, const GUID& id)
{
    return !c.isList && Persist_SameId(c.chunk.id, id);
}
bool IsListOf(const tCHILD& c, const GUID& type)
{
    return c.isList && Persist_SameId(c.type, type);
}

// Walks the children of a list: callback(child) for each, then moves past it.
template <class F>
NKRESULT WalkList(tREADER& r, uint64_t begin, uint64_t end, F&& callback)
{
    if (++r.depth > kMaxDepth) {
        --r.depth;
        return NK_E_BADDATA;
    }
    NKRESULT result = NK_S_OK;
    uint64_t pos = begin;
    NKRESULT hr = NK_S_OK;
    while (end - pos >= 24) {
        tCHILD c;
        hr = ReadChild(r, pos, end, &c);
        if (NK_FAILED(hr))
            break;
        hr = callback(c);
        if (NK_FAILED(hr))
            break;
        if (hr != NK_S_OK)
            result = hr;
        pos = c.next;
    }
    --r.depth;
    return NK_FAILED(hr) ? hr : result;
}

// Whether a chunk's reader is plugged in. Chunks of object kinds that this build does not read
// yet are stepped over, as chunks of unknown ids are.
bool CanRead(const GUID* id)
{
    return IsPlugged(id, false);
}

tPROJIOARGS Args(const tREADER& r, void* owner, int32_t index = -1, void* extra = nullptr)
{
    tPROJIOARGS a = {};
    a.pProject = r.project;
    a.pOwner = owner;
    a.nIndex = index;
    a.pExtra = extra;
    return a;
}

// What a chunk or list of a kind that this build cannot keep holds, for the warning on opening.
struct tUNKEPTID {
    const GUID* id;
    uint32_t what;
};
const tUNKEPTID kUnkeptIds[] = {
    {&CHUNKID_MARKER, PRJUNKEPT_MARKERS},
    {&CHUNKID_BUSES_LIST, PRJUNKEPT_BUSES},
    {&CHUNKID_BUS_ROUTING, PRJUNKEPT_BUSES},
    {&CHUNKID_BUS_STRIP, PRJUNKEPT_BUSES},
    {&CHUNKID_BUS_OLDPROPS, PRJUNKEPT_BUSES},
    {&CHUNKID_BINS_LIST, PRJUNKEPT_MEDIABINS},
    {&CHUNKID_VIDEOFX, PRJUNKEPT_VIDEOFX},
    {&CHUNKID_AUDIOFX, PRJUNKEPT_AUDIOFX},
    {&CHUNKID_ENVELOPE, PRJUNKEPT_ENVELOPES},
    {&CHUNKID_MOTIONBLOCK, PRJUNKEPT_MOTION},
    {&CHUNKID_LEGACYMOTION, PRJUNKEPT_MOTION},
    {&CHUNKID_PANCROP, PRJUNKEPT_MOTION},
};

void NoteUnkept(tREADER& r, const GUID& id)
{
    if (!r.project)
        return;
    for (const tUNKEPTID& u : kUnkeptIds)
        if (Persist_SameId(*u.id, id))
            r.project->dwUnkept |= u.what;
}

// An empty chunk holds no record and is stepped over; one that this build cannot read is noted
// for the warning and stepped over too.
NKRESULT ReadPlugged(tREADER& r, const tCHILD& c, tPROJIOARGS* args)
{
    if (c.dataEnd <= c.dataStart)
        return NK_S_OK;
    if (!CanRead(&c.chunk.id)) {
        NoteUnkept(r, c.chunk.id);
        return NK_S_OK;
    }
    return ReadObjectChunk(r, c, args);
}

// The object chunks of one id inside a list, read in order with their position as the index.
NKRESULT ReadEntries(tREADER& r, const tCHILD& list, const GUID& entry, void* owner, void* extra)
{
    int32_t index = 0;
    return WalkList(r, list.dataStart, list.dataEnd, [&](const tCHILD& c) -> NKRESULT {
        if (!IsId(c, entry))
            return NK_S_OK;
        tPROJIOARGS a = Args(r, owner, index++, extra);
        return ReadPlugged(r, c, &a);
    });
}

// An envelope list: the set's record, then its envelopes in set order. The set's reader gets the
// set's owner (a track or an event), or the set itself where the set stands alone (the video
// output, the transitions of a video event).
NKRESULT ReadEnvelopeList(tREADER& r, const tCHILD& list, void* owner, tENVELOPESET* set)
{
    int32_t index = 0;
    bool haveSet = false;
    int32_t changes = 0;
    NKRESULT hr = WalkList(r, list.dataStart, list.dataEnd, [&](const tCHILD& c) -> NKRESULT {
        tPROJIOARGS a;
        if (IsId(c, CHUNKID_ENVSET))
            a = Args(r, owner, -1, set);
        else if (IsId(c, CHUNKID_ENVELOPE))
            a = Args(r, set, index++);
        else
            return NK_S_OK;
        NKRESULT rr = ReadPlugged(r, c, &a);
        if (IsId(c, CHUNKID_ENVSET) && NK_SUCCEEDED(rr)) {
            haveSet = true;
            changes = set->nChangeCount;
        }
        return rr;
    });
    // The set's change counter is the one its record stored, whatever adding the envelopes counted.
    if (haveSet && set->dwKind == OBJKIND_ENVELOPESET)
        set->nChangeCount = changes;
    return hr;
}

// A video effect list: each plug-in chunk appends to the chain (the index carries the host
// context kind, the extra the chain's slot). A plug-in that cannot be made stays in the chain as
// a missing one, reported by its reader; the rest of the list is read.
NKRESULT ReadVideoFxList(tREADER& r, const tCHILD& list, void* owner, int32_t hostKind, tNKLIST** chain)
{
    return WalkList(r, list.dataStart, list.dataEnd, [&](const tCHILD& c) -> NKRESULT {
        if (!IsId(c, CHUNKID_VIDEOFX))
            return NK_S_OK;
        tPROJIOARGS a = Args(r, owner, hostKind, chain);
        NKRESULT hr = ReadPlugged(r, c, &a);
        return hr == NK_E_PLUGINMISSING ? NK_S_OK : hr;
    });
}

int32_t TrackNumber(const tREADER& r, const tTRACK* track)
{
    tNKLIST* tracks = r.project->pTracks;
    for (int32_t i = 0; tracks && i < tracks->nCount; ++i)
        if (*static_cast<tTRACK**>(NkList_GetItemAddress(tracks, i)) == track)
            return i + 1;
    return 0;
}

// An audio effect list: each effect's state appends to the track's chain. A plug-in that is not
// installed leaves its effect out, and a preset that could not be restored keeps the effect with
// its defaults; each adds its detail line (the reader hands the plug-in's name back) and reading
// goes on.
NKRESULT ReadAudioFxList(tREADER& r, const tCHILD& list, tTRACK* track)
{
    return WalkList(r, list.dataStart, list.dataEnd, [&](const tCHILD& c) -> NKRESULT {
        if (!IsId(c, CHUNKID_AUDIOFX))
            return NK_S_OK;
        tPROJIOARGS a = Args(r, track, -1);
        NKRESULT hr = ReadPlugged(r, c, &a);
        uint32_t message = hr == NK_E_PLUGINMISSING ? IDS_PERSIST_AUDIOFXMISSING
                           : hr == NK_S_PRESETLOST  ? IDS_PERSIST_AUDIOPRESET
                                                    : 0;
        if (!message)
            return hr;
        wchar_t format[200], line[400];
        const wchar_t* name = a.pOut ? static_cast<const wchar_t*>(a.pOut) : L"";
        NkPrintFN(line, 400, Media_LoadString(message, format, 200), name, TrackNumber(r, track));
        Persist_AddDetail(hr, line);
        return NK_S_OK;
    });
}

// The one record chunk of an id inside a list (a track block, event properties ...).
NKRESULT ReadInner(tREADER& r, const tCHILD& list, const GUID& inner, void* owner, void* extra = nullptr)
{
    return WalkList(r, list.dataStart, list.dataEnd, [&](const tCHILD& c) -> NKRESULT {
        if (!IsId(c, inner))
            return NK_S_OK;
        tPROJIOARGS a = Args(r, owner, -1, extra);
        return ReadPlugged(r, c, &a);
    });
}

NKRESULT ReadVideoPropsList(tREADER& r, const tCHILD& list, tEVENT* event)
{
    tVIDEOEVENTPROPS* props = event->props.pVideo;
    return WalkList(r, list.dataStart, list.dataEnd, [&](const tCHILD& c) -> NKRESULT {
        if (IsId(c, CHUNKID_VIDEOPROPS)) {
            tPROJIOARGS a = Args(r, event);
            return ReadPlugged(r, c, &a);
        }
        if (props && IsListOf(c, CHUNKID_FADEIN_ENV_LIST))
            return ReadEnvelopeList(r, c, &props->fadeInEnvelopes, &props->fadeInEnvelopes);
        if (props && IsListOf(c, CHUNKID_FADEOUT_ENV_LIST))
            return ReadEnvelopeList(r, c, &props->fadeOutEnvelopes, &props->fadeOutEnvelopes);
        return NK_S_OK;
    });
}

// The pool's media by id, made on first use.
tMEDIABYID* MediaById(tREADER& r)
{
    if (!r.mediaById) {
        r.mediaById.reset(new (std::nothrow) tMEDIABYID());
        tMEDIAPOOL* pool = &r.project->mediaPool;
        try {
            if (r.mediaById)
                for (tMEDIAPOOLNODE* n = MediaPool_Begin(pool); n != MediaPool_End(pool); n = MediaPoolIter_Next(pool, n))
                    r.mediaById->emplace(n->pMedia->nMediaId, n);
        } catch (...) {
            r.mediaById.reset();
        }
    }
    return r.mediaById.get();
}

NKRESULT ReadEventList(tREADER& r, tTRACK* track, uint64_t begin, uint64_t end, bool onRuler)
{
    // The file gives a track's events in order: they are appended as a run (the track's list of
    // events makes them one run).
    CTrackAppend run(r.project, track);
    tEVENT* event = nullptr;
    int32_t active = -1;
    int32_t serial = 0;
    return WalkList(r, begin, end, [&](const tCHILD& c) -> NKRESULT {
        if (IsId(c, CHUNKID_EVENT)) {
            if (event)
                return NK_S_OK;
            tPROJIOARGS a = Args(r, track);
            NKRESULT hr = ReadObjectChunk(r, c, &a);
            if (NK_FAILED(hr))
                return hr;
            event = static_cast<tEVENT*>(a.pOut);
            active = a.nOutValue;
            if (event) {
                uint64_t id = event->nId & 0x0FFFFFFFFFFFFFFFull;
                if (id > r.maxEventId)
                    r.maxEventId = id;
                if (r.job)
                    r.facts.Note(event, track->nType);
            }
            if (event && onRuler)
                event->dwFlags |= EVF_ONRULER;
            return NK_S_OK;
        }
        // What belongs to an event before its record was read has nothing to go to.
        if (!event)
            return NK_S_OK;
        if (IsId(c, CHUNKID_TAKE)) {
            tPROJIOARGS a = Args(r, event, active, MediaById(r));
            a.nSerial = serial++;
            NKRESULT hr = ReadObjectChunk(r, c, &a);
            return NK_FAILED(hr) ? hr : NK_S_OK;
        }
        if (IsId(c, CHUNKID_PANCROP)) {
            tPROJIOARGS a = Args(r, event);
            return ReadPlugged(r, c, &a);
        }
        if (IsListOf(c, CHUNKID_EVENT_ENV_LIST)) {
            if (r.job)
                r.facts.envelopes = true;
            tENVELOPESET* set = Event_EditEnvelopes(event);
            return set ? ReadEnvelopeList(r, c, event, set) : NK_E_OUTOFMEMORY;
        }
        if (IsListOf(c, CHUNKID_AUDIOPROPS))
            return ReadInner(r, c, CHUNKID_AUDIOPROPS, event);
        if (IsListOf(c, CHUNKID_VIDEOPROPS_LIST))
            return ReadVideoPropsList(r, c, event);
        if (event->nType == TRACKTYPE_VIDEO && event->props.pVideo) {
            if (IsListOf(c, CHUNKID_EVENTFX_LIST))
                return ReadVideoFxList(r, c, event, VFXHOST_EVENT, &event->props.pVideo->pFxChain);
            if (IsListOf(c, CHUNKID_EVENTMOTION_LIST))
                return ReadInner(r, c, CHUNKID_LEGACYMOTION, event);
        }
        return NK_S_OK;
    });
}

NKRESULT FreeLoaded(std::vector<tEVENT*>& events)
{
    for (tEVENT* e : events)
        Event_FreeLoaded(e);
    events.clear();
    return NK_S_OK;
}

// The events the loader threads made of the event list c, adopted by the track (each with its
// take's media use); *from is where the readers go on.
NKRESULT AdoptLoaded(tREADER& r, tTRACK* track, const tCHILD& c, bool onRuler, uint64_t* from)
{
    tLOADEDLIST* list = r.loader ? r.loader->Take(c.dataStart) : nullptr;
    if (!list)
        return NK_S_OK;
    std::vector<tEVENT*> events;
    events.swap(list->events);
    if (events.empty() || list->end != c.dataEnd)
        return FreeLoaded(events);
    const bool given = list->tracked && list->track == track && list->ruler == (onRuler ? uint32_t(EVF_ONRULER) : 0u);
    NKRESULT hr = Track_AdoptLoadedEvents(r.project, track, events.data(), static_cast<int32_t>(events.size()),
                                          list->takes, list->named, onRuler, given);
    // Events that do not go behind the track's (or no room to list them) are read again.
    if (hr != NK_S_OK)
        return FreeLoaded(events);
    tMEDIAPOOL* pool = &r.project->mediaPool;
    for (const auto& use : list->uses)
        MediaPool_AddRefNodeBy(pool, use.first, use.second, 1);
    if (list->maxId > r.maxEventId)
        r.maxEventId = list->maxId;
    CEventListLoader::s_Adopted += static_cast<int32_t>(events.size());
    if (given)
        ++CEventListLoader::s_Given;
    *from = list->stop;
    return Cancelled(r.job) ? NK_E_CANCELLED : NK_S_OK;
}

// What of a track list follows its record, in any order.
NKRESULT ReadTrackParts(tREADER& r, tTRACK* track, uint64_t begin, uint64_t end, bool onRuler)
{
    return WalkList(r, begin, end, [&](const tCHILD& c) -> NKRESULT {
        if (IsListOf(c, CHUNKID_TRACK)) {
            // The track's events are appended as one run: first those the loader threads made.
            CTrackAppend run(r.project, track);
            uint64_t from = c.dataStart;
            NKRESULT ar = AdoptLoaded(r, track, c, onRuler, &from);
            if (ar != NK_S_OK)
                return ar;
            return WalkList(r, from, c.dataEnd, [&](const tCHILD& e) -> NKRESULT {
                if (!IsListOf(e, CHUNKID_EVENT_LIST))
                    return NK_S_OK;
                NKRESULT er = ReadEventList(r, track, e.dataStart, e.dataEnd, onRuler);
                if (NK_SUCCEEDED(er) && Cancelled(r.job))
                    return NK_E_CANCELLED;
                return er;
            });
        }
        if (IsListOf(c, CHUNKID_TRACK_ENV_LIST))
            return ReadEnvelopeList(r, c, track, &track->envelopes);
        if (track->nType == TRACKTYPE_AUDIO) {
            if (IsListOf(c, CHUNKID_AUDIOBLOCK_LIST))
                return ReadInner(r, c, CHUNKID_AUDIOBLOCK, track);
            if (IsListOf(c, CHUNKID_AUDIOFX_LIST))
                return ReadAudioFxList(r, c, track);
            return NK_S_OK;
        }
        if (track->nType != TRACKTYPE_VIDEO)
            return NK_S_OK;
        tVIDEOTRACKBLOCK& v = track->block.video;
        if (IsListOf(c, CHUNKID_VIDEOBLOCK_LIST))
            return ReadInner(r, c, CHUNKID_VIDEOBLOCK, track);
        if (IsListOf(c, CHUNKID_TRACKMOTION_LIST))
            return ReadInner(r, c, CHUNKID_MOTIONBLOCK, track, &v.motion);
        if (IsListOf(c, CHUNKID_PARENTMOTION_LIST))
            return ReadInner(r, c, CHUNKID_MOTIONBLOCK, track, &v.parentMotion);
        if (IsListOf(c, CHUNKID_OLD_TRACKMOTION_LIST))
            return ReadInner(r, c, CHUNKID_LEGACYMOTION, track);
        // Each effect list with the host context kind of its chain; the older chains go where
        // their upgrade takes them.
        struct tCHAINLIST {
            const GUID* type;
            int32_t hostKind;
            tNKLIST** chain;
        };
        const tCHAINLIST chains[] = {
            {&CHUNKID_TRACKFX_LIST, VFXHOST_TRACK, &v.pFxChain},
            {&CHUNKID_COMPOSITE_LIST, VFXHOST_COMPOSITOR, &v.composite.pCompositorChain},
            {&CHUNKID_OLD_COMPOSITE_LIST, VFXHOST_COMPOSITOR, &v.composite.pCompositorChain},
            {&CHUNKID_PARENTCOMPOSITE_LIST, VFXHOST_PARENTCOMPOSITOR, &v.parentComposite.pCompositorChain},
            {&CHUNKID_OLD_MASK_LIST, VFXHOST_MASK, &v.pMaskChain},
        };
        for (const tCHAINLIST& l : chains)
            if (IsListOf(c, *l.type))
                return ReadVideoFxList(r, c, track, l.hostKind, l.chain);
        return NK_S_OK;
    });
}

// The track of the track list [begin, end), made of its record wherever it stands in the list.
NKRESULT ReadTrackRecord(tREADER& r, uint64_t begin, uint64_t end, tTRACK** track, bool* onRuler)
{
    *track = nullptr;
    uint32_t storedFlags = 0;
    NKRESULT hr = WalkList(r, begin, end, [&](const tCHILD& c) -> NKRESULT {
        if (*track || !IsId(c, CHUNKID_TRACK))
            return NK_S_OK;
        tPROJIOARGS a = Args(r, nullptr, r.trackIndex);
        NKRESULT rr = ReadObjectChunk(r, c, &a);
        if (NK_FAILED(rr))
            return rr;
        *track = static_cast<tTRACK*>(a.pOut);
        storedFlags = static_cast<uint32_t>(a.nOutValue);
        return NK_S_OK;
    });
    *onRuler = (storedFlags & TRKF_RULEREVENTS) != 0;
    if (NK_SUCCEEDED(hr) && !*track)
        hr = NK_E_BADDATA;
    return hr;
}

// The rest of a track made of its record; the track is whole: its list is cut while the next
// tracks are read.
NKRESULT ReadMadeTrack(tREADER& r, tTRACK* track, uint64_t begin, uint64_t end, bool onRuler)
{
    NKRESULT hr = ReadTrackParts(r, track, begin, end, onRuler);
    if (NK_SUCCEEDED(hr) && r.builds)
        r.builds->Add(track);
    return hr;
}

NKRESULT ReadTrackList(tREADER& r, uint64_t begin, uint64_t end)
{
    tTRACK* track = nullptr;
    bool onRuler = false;
    NKRESULT hr = ReadTrackRecord(r, begin, end, &track, &onRuler);
    return NK_FAILED(hr) ? hr : ReadMadeTrack(r, track, begin, end, onRuler);
}

// Whether the loader threads can make the events: their records are this module's.
bool LoaderReadsEvents()
{
    return Persist_ReadsEventRecordsInPlace() && CanRead(&CHUNKID_AUDIOPROPS);
}

bool LoaderReadsVideo()
{
    return Persist_ReadsVideoPropsInPlace() && CanRead(&CHUNKID_VIDEOPROPS);
}

bool LoaderReadsEnvelopes()
{
    return Persist_ReadsEnvelopesAsBuilt() && CanRead(&CHUNKID_ENVSET) && CanRead(&CHUNKID_ENVELOPE);
}

// A big project's events are read ahead on loader threads while its media list is read (from: the
// chunk after that list), when the tracks come after it; their takes get their media when the
// walk reaches the tracks. opening: the media files helpers open meanwhile.
void StartLoaderAhead(tREADER& r, uint64_t from, int32_t opening = 0)
{
    if (!r.rawFile || r.loader || r.loaderRefused || !LoaderReadsEvents())
        return;
    r.loader.reset(new (std::nothrow) CEventListLoader());
    if (r.loader)
        r.loader->ReadEnvelopes(LoaderReadsEnvelopes());
    // The helpers that cut the segment lists make their storage meanwhile.
    if (r.loader &&
        !r.loader->StartAhead(r.project, r.rawFile, r.fileEnd, LoaderReadsVideo(), from, r.fileEnd, r.builds,
                              opening)) {
        r.loader.reset();
        r.loaderRefused = true;
    }
}

NKRESULT ReadTracks(tREADER& r, uint64_t begin, uint64_t end)
{
    // A big project's events are read ahead on loader threads (from the media list on, or from here).
    const bool ahead = r.loader && r.loader->Reads(begin, end);
    if (!ahead && r.rawFile && !r.loader && end - begin >= CEventListLoader::s_MinBytes && LoaderReadsEvents()) {
        if (tMEDIABYID* byId = MediaById(r)) {
            r.loader.reset(new (std::nothrow) CEventListLoader());
            if (r.loader)
                r.loader->ReadEnvelopes(LoaderReadsEnvelopes());
            if (r.loader && !r.loader->Start(r.project, r.rawFile, r.fileEnd, byId, LoaderReadsVideo(), begin, end))
                r.loader.reset();
        }
    }
    // Only a project big enough for the loader threads has its lists cut on helpers meanwhile, and
    // not one whose missing media are yet to be resolved (its takes may change media).
    if (r.builds && !(r.loader && !r.missingMedia && r.builds->Start(r.project))) {
        r.builds->Discard();
        r.builds = nullptr;
    }
    // Every track is made first, then each is read on: loaders still waiting for the media give
    // the events their track as they bind the takes, while the events are at hand. A failure ends
    // the making; the tracks made before it are read as they were.
    struct tMADE {
        tTRACK* track;
        uint64_t begin, end;
        bool onRuler;
    };
    std::vector<tMADE> made;
    NKRESULT hr = WalkList(r, begin, end, [&](const tCHILD& c) -> NKRESULT {
        if (!IsListOf(c, CHUNKID_TRACK_LIST))
            return NK_S_OK;
        tMADE m = {nullptr, c.dataStart, c.dataEnd, false};
        NKRESULT tr = ReadTrackRecord(r, c.dataStart, c.dataEnd, &m.track, &m.onRuler);
        if (tr == NK_E_TRACKLIMIT) {
            if (r.trackLimit)
                *r.trackLimit = 1;
            return NK_S_OK;
        }
        if (NK_FAILED(tr))
            return tr;
        try {
            made.push_back(m);
        } catch (const std::bad_alloc&) {
            return NK_E_OUTOFMEMORY;
        }
        if (ahead)
            r.loader->Announce(m.begin, m.end, m.track, m.onRuler);
        return NK_S_OK;
    });
    if (ahead)
        r.loader->Publish(MediaById(r));
    for (const tMADE& m : made) {
        NKRESULT tr = ReadMadeTrack(r, m.track, m.begin, m.end, m.onRuler);
        if (NK_FAILED(tr)) {
            hr = tr;
            break;
        }
    }
    if (r.loader)
        r.loader->Finish(&r.facts);
    r.loader.reset();
    // Nothing else of the read runs beside the cutting: it ends with the tracks.
    if (r.builds && (NK_FAILED(r.builds->Wait()) || NK_FAILED(hr)))
        r.builds->Discard();
    r.builds = nullptr;
    return hr;
}

// The bus list: the routing block, whose device falls back to the preferred one, and the strip
// records, kept in a stream of the block until the engine is routed for the project. A list that
// cannot be read (or of an older layout) leaves the routing at its defaults, or the strips out,
// and is noted: the project still opens and a save over the file asks first.
NKRESULT ReadBusList(tREADER& r, const tCHILD& list)
{
    tPROJECT* p = r.project;
    tAUDIOPROPS a;
    a.nResampleQuality = p->audio.nResampleQuality;
    BusModel_InitProps(&a);
    bool first = true, props = false, oldest = false, damaged = false, legacy = false;
    IStream* saved = nullptr;
    uint32_t count = 0;
    tBUSLEGACYWALK walk = {};
    NKRESULT hr = WalkList(r, list.dataStart, list.dataEnd, [&](const tCHILD& c) -> NKRESULT {
        if (Cancelled(r.job))
            return NK_E_CANCELLED;
        const bool isFirst = first;
        first = false;
        if (isFirst) {
            if (IsId(c, CHUNKID_BUS_OLDPROPS)) {
                oldest = true;
                return NK_S_FALSE;
            }
            legacy = IsId(c, CHUNKID_BUS_LEGACYPROPS);
            if (!legacy && !IsId(c, CHUNKID_BUS_ROUTING)) {
                damaged = true;
                return NK_S_FALSE;
            }
            tPROJIOARGS args = legacy ? Args(r, &a, -1, &walk.bDeviceChanged) : Args(r, &a);
            if (NK_FAILED(ReadPlugged(r, c, &args))) {
                BusModel_InitProps(&a);
                damaged = true;
                return NK_S_FALSE;
            }
            props = true;
            if (!legacy)
                BusList_ResetDeviceRouting(&a);
            if (NK_FAILED(Stream_CreateOnHGlobal(&saved)) || !saved || NK_FAILED(Stream_WriteExact(saved, &count, 4))) {
                damaged = true;
                return NK_S_FALSE;
            }
            return NK_S_OK;
        }
        if (!props || !saved || damaged || !IsId(c, legacy ? CHUNKID_BUS_LEGACYSTRIP : CHUNKID_BUS_STRIP))
            return NK_S_OK;
        tPROJIOARGS args = legacy ? Args(r, saved, -1, &walk) : Args(r, saved, -1, &count);
        if (NK_FAILED(ReadPlugged(r, c, &args)))
            damaged = true;
        return NK_S_OK;
    });
    // A legacy list keeps its strips unless one failed; an old effect graph is not kept.
    if (legacy) {
        count = walk.nCount;
        if (walk.bDroppedGraph)
            NoteUnkept(r, CHUNKID_BUSES_LIST);
    }
    if (hr == NK_E_CANCELLED) {
        if (saved)
            saved->Release();
        return hr;
    }
    if (NK_FAILED(hr))
        damaged = true;
    if (saved && (damaged || !count)) {
        saved->Release();
        saved = nullptr;
    }
    if (saved) {
        LARGE_INTEGER zero = {};
        saved->Seek(zero, STREAM_SEEK_SET, nullptr);
        Stream_WriteExact(saved, &count, 4);
    }
    BusModel_CopyStoredProps(&p->audio, &a);
    if (p->audio.pSavedStrips)
        p->audio.pSavedStrips->Release();
    p->audio.pSavedStrips = saved;
    if (oldest) {
        wchar_t text[200];
        Persist_AddDetail(static_cast<NKRESULT>(0x4E00E), Media_LoadString(IDS_PERSIST_OLDBUSLIST, text, 200));
    }
    if (damaged)
        NoteUnkept(r, CHUNKID_BUSES_LIST);
    return NK_S_OK;
}

// The other lists of the top level, each into its place in the project. Groups, markers and
// prerendered files are lists of one entry kind; the rest are framed like their counterparts in
// track and event lists.
NKRESULT ReadBins(tREADER& r, const tCHILD& list);

NKRESULT ReadTopList(tREADER& r, const GUID& type, uint64_t begin, uint64_t end)
{
    tPROJECT* p = r.project;
    tCHILD list = {};
    list.isList = true;
    list.type = type;
    list.dataStart = begin;
    list.dataEnd = end;
    if (Persist_SameId(type, CHUNKID_OUTPUTFX_LIST))
        return ReadVideoFxList(r, list, &p->videoOutput, VFXHOST_OUTPUT, &p->pOutputFx);
    if (Persist_SameId(type, CHUNKID_OUTPUTENV_LIST))
        return ReadEnvelopeList(r, list, &p->outputLanes.envelopes, &p->outputLanes.envelopes);
    if (Persist_SameId(type, CHUNKID_GROUP_LIST))
        return ReadEntries(r, list, CHUNKID_GROUP, nullptr, nullptr);
    if (Persist_SameId(type, CHUNKID_BUSES_LIST))
        return ReadBusList(r, list);
    if (Persist_SameId(type, CHUNKID_BINS_LIST))
        return ReadBins(r, list);
    if (Persist_SameId(type, CHUNKID_SUMMARY_LIST))
        return ReadEntries(r, list, CHUNKID_SUMMARY, &p->summary, nullptr);
    if (Persist_SameId(type, CHUNKID_PRERENDER_LIST))
        return ReadEntries(r, list, CHUNKID_PRERENDER, nullptr, Project_GetPrerenderList(p));
    for (const tMARKERLIST& l : kMarkerLists) {
        tNKLIST* markers = p->*l.list;
        if (Persist_SameId(type, *l.type)) {
            if (!markers)
                NoteUnkept(r, CHUNKID_MARKER);
            if (!markers)
                return NK_S_OK;
            const NKRESULT read = ReadEntries(r, list, CHUNKID_MARKER, markers, nullptr);
            // CD marks off the sector grid are moved onto it, and the box names them.
            if (markers == p->pCdTracks)
                (void)MarkerList_AlignToSectors(markers, 1, 1);
            return read;
        }
    }
    NoteUnkept(r, type);
    return NK_S_OK;
}

// The children of a bin: item lists, each with one record and, for a bin, its children's list.
NKRESULT ReadBinChildren(tREADER& r, const tCHILD& list, tMEDIABIN* parent)
{
    return WalkList(r, list.dataStart, list.dataEnd, [&](const tCHILD& c) -> NKRESULT {
        if (!IsListOf(c, CHUNKID_BIN_ITEM_LIST))
            return NK_S_OK;
        void* item = nullptr;
        return WalkList(r, c.dataStart, c.dataEnd, [&](const tCHILD& k) -> NKRESULT {
            if (!k.isList && Persist_SameId(k.chunk.id, CHUNKID_BIN_ITEM) && !item) {
                const uint64_t n = k.dataEnd - k.dataStart;
                const uint8_t* bytes = nullptr;
                if (n > kMaxBinRecordBytes)
                    return NK_E_BADDATA;
                NKRESULT hr = n ? Bytes(r, k.dataStart, static_cast<uint32_t>(n), &bytes) : NK_S_OK;
                if (NK_FAILED(hr))
                    return hr;
                return MediaBin_ReadRecord(r.project, parent, bytes, static_cast<uint32_t>(n), &item, nullptr);
            }
            if (IsListOf(k, CHUNKID_BINS_LIST) && MediaBin_ItemKind(item) == MEDIABIN_KIND_BIN)
                return ReadBinChildren(r, k, static_cast<tMEDIABIN*>(item));
            return NK_S_OK;
        });
    });
}

// A bin tree that does not read is dropped whole (the save then asks), never the project with it.
NKRESULT ReadBins(tREADER& r, const tCHILD& list)
{
    tMEDIABIN* root = Project_GetMediaBinRoot(r.project);
    if (!root) {
        NoteUnkept(r, CHUNKID_BINS_LIST);
        return NK_S_OK;
    }
    NKRESULT hr = ReadBinChildren(r, list, root);
    if (NK_FAILED(hr)) {
        MediaBin_DestroyChildren(r.project, root);
        NoteUnkept(r, CHUNKID_BINS_LIST);
    }
    return NK_S_OK;
}

// The bytes of a media record looked at for its path: its fixed part and texts fit (a record
// whose head does not is read with nothing opened ahead from it on).
const uint32_t kMediaHeadBytes = 8192;

// Tells the opener what the media record's file is: opened ahead, left to the read, or a kind
// of media after which nothing is (*shared: a record the program holds or knew stands for it).
// False when the head does not read: the read fails there, so nothing after it is opened ahead.
// onKnown (with context) starts the loaders as soon as a file the program knew comes up.
bool NoteMediaPath(tREADER& r, const tCHILD& c, int32_t index, CMediaListOpener& opener, bool* shared,
                   void (*onKnown)(void*), void* context)
{
    const uint64_t n = c.dataEnd - c.dataStart;
    const uint32_t take = n < kMediaHeadBytes ? static_cast<uint32_t>(n) : kMediaHeadBytes;
    const uint8_t* bytes = nullptr;
    wchar_t path[MEDIA_PATH_CHARS];
    if (!take || NK_FAILED(Bytes(r, c.dataStart, take, &bytes)) || !Media_ReadRecordPath(bytes, take, path))
        return false;
    if (MetaPath_IsMeta(path)) {
        // A subclip opens its source on the reading thread; an image sequence, files no path names.
        tMETADESC desc;
        if (MetaPath_Parse(path, &desc) != NK_S_OK)
            opener.OpenNone();
        else if (desc.nKind == METAKIND_SUBCLIP)
            opener.LeaveOut(desc.szPayload);
        else if (desc.nKind != METAKIND_GENERATOR)
            opener.OpenNone();
    } else if (Persist_HasSharedMedia(&r.project->mediaPool, path, onKnown, context)) {
        opener.LeaveOut(path);
        *shared = true;
    } else {
        opener.Add(index, path);
    }
    return true;
}

// loaderFrom: where the events the loaders read ahead begin (the chunk after the list).
NKRESULT ReadMediaList(tREADER& r, uint64_t begin, uint64_t end, int32_t startShare, int32_t endShare,
                       uint64_t loaderFrom)
{
    // With no records held elsewhere every file of the list is opened: the helpers start on them
    // before the loaders, whose start would hold up the walk that lists the files.
    const bool openFirst = !Persist_HasAnySharedMedia(&r.project->mediaPool);
    if (!openFirst)
        StartLoaderAhead(r, loaderFrom);
    // Entries counted for the progress: one pass over the headers, which also gives the helpers
    // the media files to open ahead.
    int32_t n = 0;
    bool heads = true;
    CMediaListOpener opener;
    // A file the program knew is most likely still the same: the loaders start while its folder is
    // listed (a changed file is then opened with the loaders running, as any file after it would be).
    struct tSTART {
        tREADER* r;
        uint64_t from;
    } start = {&r, loaderFrom};
    auto startLoader = [](void* context) {
        auto* s = static_cast<tSTART*>(context);
        StartLoaderAhead(*s->r, s->from);
    };
    NKRESULT hr = WalkList(r, begin, end, [&](const tCHILD& c) -> NKRESULT {
        const int32_t index = n++;
        bool shared = false;
        if (heads && IsId(c, CHUNKID_MEDIA))
            heads = NoteMediaPath(r, c, index, opener, &shared, openFirst ? +startLoader : nullptr, &start);
        // Files the program knew from an earlier read are not opened: the loaders start at once.
        if (shared && openFirst)
            StartLoaderAhead(r, loaderFrom);
        return NK_S_OK;
    });
    if (NK_FAILED(hr))
        return hr;
    const bool opening = opener.Start(r.readPath);
    if (openFirst)
        StartLoaderAhead(r, loaderFrom, opening ? n : 0);
    int32_t i = 0;
    bool missing = false;
    hr = WalkList(r, begin, end, [&](const tCHILD& c) -> NKRESULT {
        if (Cancelled(r.job))
            return NK_E_CANCELLED;
        int32_t share = startShare + (endShare - startShare) * (n ? (100 * i / n) : 100) / 100;
        SetProgress(r.job, share > endShare ? endShare : share);
        int32_t index = i++;
        if (!IsId(c, CHUNKID_MEDIA))
            return NK_S_OK;
        tMEDIAOPENED* opened = opener.Take(index);
        if (NK_FAILED(SeekTo(r, c.dataStart)))
            return NK_E_BADDATA;
        FileStream_SetWindowAt(r.fileStream, c.dataStart, c.dataEnd - c.dataStart, r.at);
        tMEDIA* media = nullptr;
        const tMEDIAREADAHEAD ahead = opener.Ahead(opened);
        NKRESULT mr = Media_ReadAhead(r.stream, &r.project->mediaPool, &media, r.readPath, nullptr, nullptr, 0, 0,
                                      &ahead);
        FileStream_EndWindow(r.fileStream);
        r.at = kUnknown;
        if (NK_FAILED(mr))
            return mr;
        if (media)
            Media_AddLoadTag(media, index);
        if (mr == NK_S_MEDIAOFFLINE)
            missing = true;
        return NK_S_OK;
    });
    if (NK_FAILED(hr))
        return hr;
    r.mediaById.reset();
    return missing ? NK_S_MISSINGMEDIA : NK_S_OK;
}

int32_t Share(const tREADER& r, uint64_t consumed)
{
    return r.total ? static_cast<int32_t>(consumed * 100 / r.total) : 100;
}

} // namespace

// ---- registration ----

void ProjectFile_DescribeUnkept(uint32_t what, wchar_t* text, int capacity)
{
    if (!text || capacity < 1)
        return;
    text[0] = 0;
    size_t used = 0;
    for (uint32_t bit = 0; bit < 8; ++bit) {
        if (!(what & (1u << bit)))
            continue;
        wchar_t name[100];
        Media_LoadString(IDS_PERSIST_UNKEPT_FIRST + bit, name, 100);
        int n = _snwprintf(text + used, capacity - used, used ? L", %ls" : L"%ls", name);
        if (n < 0) {
            text[capacity - 1] = 0;
            return;
        }
        used += static_cast<size_t>(n);
    }
}

void ProjectFile_RegisterChunk(const GUID* chunkId, PFNCHUNKWRITE writer, PFNCHUNKREAD reader)
{
    if (!chunkId)
        return;
    for (int i = 0; i < g_HandlerCount; ++i) {
        if (Persist_SameId(g_Handlers[i].id, *chunkId)) {
            if (!writer && !reader)
                g_Handlers[i] = g_Handlers[--g_HandlerCount];
            else
                g_Handlers[i] = {*chunkId, writer, reader};
            return;
        }
    }
    if ((writer || reader) && g_HandlerCount < kMaxHandlers)
        g_Handlers[g_HandlerCount++] = {*chunkId, writer, reader};
}

void ProjectFile_GetChunk(const GUID* chunkId, PFNCHUNKWRITE* writer, PFNCHUNKREAD* reader)
{
    Persist_RegisterRecords();
    const tCHUNKHANDLER* h = chunkId ? FindHandler(chunkId) : nullptr;
    if (writer)
        *writer = h ? h->pfnWrite : nullptr;
    if (reader)
        *reader = h ? h->pfnRead : nullptr;
}

// ---- chunks ----

NKRESULT ProjectFile_WriteChunk(HANDLE file, IStream*, const GUID* chunkId, void* object, void* extra)
{
    if (!chunkId)
        return NK_E_POINTER;
    Persist_RegisterRecords();
    if (Persist_SameId(*chunkId, CHUNKID_MEDIA))
        return NK_E_UNEXPECTED;
    IStream* body = Body();
    if (!body)
        return NK_E_OUTOFMEMORY;
    return WriteChunkBody(file, body, chunkId, object, extra);
}

NKRESULT ProjectFile_ReadChunk(HANDLE file, IStream* stream, uint64_t* size, const GUID* chunkId, tPROJIOARGS* args)
{
    if (!size || !chunkId || !stream)
        return NK_E_POINTER;
    int64_t start = 0;
    NKRESULT hr = riff64_SaveLocation(file, &start);
    if (NK_FAILED(hr))
        return hr;
    uint64_t chunkSize = *size;
    if (chunkSize < 24)
        return NK_E_BADDATA;
    tREADER r = {};
    r.file = file;
    r.stream = stream;
    r.at = kUnknown;
    r.fileStream = FileStream_FromIStream(stream);
    tCHILD c = {};
    c.chunk.id = *chunkId;
    c.chunk.size = chunkSize;
    c.chunk.start = start - 24;
    c.dataStart = static_cast<uint64_t>(start);
    c.dataEnd = c.dataStart + chunkSize - 24;
    tPROJIOARGS none = {};
    hr = ReadObjectChunk(r, c, args ? args : &none);
    uint64_t skip = Align8(chunkSize) - 24;
    riff64_RestoreLocation(file, start + static_cast<int64_t>(skip));
    *size = skip;
    return hr;
}

BOOL ProjectFile_CheckFileId(HANDLE file, uint64_t* size, int32_t* foreign)
{
    if (size)
        *size = 0;
    if (foreign)
        *foreign = 0;
    if (NK_FAILED(riff64_RestoreLocation(file, 0)))
        return FALSE;
    GUID form;
    uint64_t total = 0;
    if (NK_FAILED(riff64_ReadFileID(file, &form, &total)))
        return FALSE;
    bool own = Persist_SameId(form, CHUNKID_FORM_PROJECT);
    bool other = Persist_SameId(form, CHUNKID_FORM_FOREIGN1) || Persist_SameId(form, CHUNKID_FORM_FOREIGN2);
    if (!own && !other)
        return FALSE;
    if (size)
        *size = total - 40;
    if (foreign)
        *foreign = other ? 1 : 0;
    return TRUE;
}

int ProjectFile_IsOlderOrForeign(HANDLE file)
{
    if (NK_FAILED(riff64_RestoreLocation(file, 0)))
        return 1;
    GUID form;
    uint64_t total = 0;
    if (NK_FAILED(riff64_ReadFileID(file, &form, &total)) || !Persist_SameId(form, CHUNKID_FORM_PROJECT))
        return 1;
    tRIFF64CHUNK chunk;
    if (NK_FAILED(riff64_FindChunkHeader(file, &CHUNKID_SETTINGS, static_cast<int64_t>(total), &chunk)))
        return 1;
    uint32_t head[2] = {};
    uint32_t got = 0;
    if (NK_FAILED(NkFile_Read(file, head, 8, &got)) || got != 8)
        return 1;
    return head[0] == 136 && head[1] == 0x50000 ? 0 : 1;
}

// ---- the whole file ----

namespace {

NKRESULT WriteWhole(HANDLE file, IStream* stream, tPROJECT* project, tPROJFILEJOB* job)
{
    Persist_RegisterRecords();
    tWRITER w = {file, stream, project, job, ByteStream_Create()};
    if (!w.body)
        return NK_E_OUTOFMEMORY;
    CChunkImage events;
    w.events = &events;
    tEVENTBANDS bands;
    w.bands = &bands;
    struct tRELEASE {
        IStream* body;
        ~tRELEASE() { body->Release(); }
    } release = {w.body};
    int64_t fileStart = 0;
    NKRESULT hr = riff64_WriteFileID(file, &CHUNKID_FORM_PROJECT, &fileStart);
    auto step = [&](int32_t percent) {
        if (NK_FAILED(hr))
            return;
        SetProgress(job, percent);
        if (Cancelled(job))
            hr = NK_E_CANCELLED;
    };
    if (NK_SUCCEEDED(hr))
        hr = WriteChunk(w, &CHUNKID_SETTINGS, project, nullptr);
    step(7);
    if (NK_SUCCEEDED(hr) && project->pOutputFx)
        hr = WriteChainList(w, &CHUNKID_OUTPUTFX_LIST, project->pOutputFx, &project->videoOutput);
    if (NK_SUCCEEDED(hr))
        hr = WriteEnvelopeList(w, &CHUNKID_OUTPUTENV_LIST, &project->outputLanes.envelopes,
                               &project->outputLanes.envelopes);
    step(15);
    if (NK_SUCCEEDED(hr))
        hr = WriteMediaList(w);
    step(23);
    if (NK_SUCCEEDED(hr))
        hr = WriteEntryList(w, &CHUNKID_GROUP_LIST, &CHUNKID_GROUP, project->pEventGroups, true);
    step(30);
    if (NK_SUCCEEDED(hr))
        hr = WriteTracks(w);
    step(38);
    if (NK_SUCCEEDED(hr) && project->summary.nCount > 0 && CanWrite(&CHUNKID_SUMMARY))
        hr = WriteInnerList(w, &CHUNKID_SUMMARY_LIST, &CHUNKID_SUMMARY, &project->summary, project);
    step(46);
    const int32_t shares[] = {53, 61, 69, 74, 76};
    static_assert(sizeof(shares) / sizeof(shares[0]) == sizeof(kMarkerLists) / sizeof(kMarkerLists[0]));
    for (int i = 0; i < 5; ++i) {
        // The disc's tracks are written on whole sectors.
        if (kMarkerLists[i].list == &tPROJECT::pCdTracks)
            (void)MarkerList_AlignToSectors(project->pCdTracks, 1, 0);
        if (NK_SUCCEEDED(hr))
            hr = WriteEntryList(w, kMarkerLists[i].type, &CHUNKID_MARKER, project->*kMarkerLists[i].list, true);
        step(shares[i]);
    }
    if (NK_SUCCEEDED(hr))
        hr = WriteBusList(w);
    step(84);
    if (NK_SUCCEEDED(hr))
        hr = WriteEntryList(w, &CHUNKID_PRERENDER_LIST, &CHUNKID_PRERENDER, Project_GetPrerenderList(project), true);
    step(92);
    // The media bins last; a project without bins writes none.
    const tMEDIABIN* bins = Project_GetMediaBinRoot(project);
    if (NK_SUCCEEDED(hr) && MediaBin_GetItemCount(bins) > 0)
        hr = WriteBinChildren(w, bins);
    if (NK_SUCCEEDED(hr))
        hr = riff64_CompleteChunk(file, fileStart);
    step(100);
    return hr;
}

} // namespace

NKRESULT ProjectFile_Write(HANDLE file, IStream* stream, tPROJECT* project, int32_t mode, tPROJFILEJOB* job)
{
    SetProgress(job, 0);
    if (Cancelled(job))
        return NK_E_CANCELLED;
    if (mode < 0 || mode > 2)
        return NK_E_INVALIDARG;
    if (!project || !file || file == INVALID_HANDLE_VALUE)
        return NK_E_POINTER;
    Persist_RegisterRecords();
    CBufferedFile buffered(file, stream);
    NKRESULT hr = WriteWhole(buffered.Get(), stream, project, job);
    return buffered.Close(hr);
}

namespace {

// PROJREAD_* of the project's events, as noted while they were read: nothing when an event was
// not noted (or one noted is not in a track).
uint32_t EventsRead(const tREADER& r)
{
    tPROJECT* p = r.project;
    int64_t held = 0;
    for (int32_t t = 0; p->pTracks && t < p->pTracks->nCount; ++t)
        held += Track_GetEventCount(static_cast<tTRACK**>(p->pTracks->pItems)[t]);
    if (held != r.facts.events)
        return 0;
    uint32_t found = 0;
    if (!r.facts.idsUnknown)
        found |= PROJREAD_IDSOWN;
    if (!r.facts.counted)
        found |= PROJREAD_UNCOUNTED;
    if (!r.facts.oldStretch)
        found |= PROJREAD_STRETCHCURRENT;
    if (!(r.facts.flags & EVF_SELECTED))
        found |= PROJREAD_NOSELECTION;
    if (!(r.facts.flags & (EVF_EDITMARK1 | EVF_EDITMARK2)) && !(r.facts.fadeFlags & FADEF_EDITMARKS))
        found |= PROJREAD_NOEDITMARKS;
    if (!(r.facts.flags & EVF_GROUPMATE))
        found |= PROJREAD_NOGROUPMATES;
    if (!r.facts.envelopes)
        found |= PROJREAD_NOEVENTENVELOPES;
    return found;
}

NKRESULT ReadWhole(HANDLE file, HANDLE raw, IStream* stream, tPROJECT* project, tPROJFILEJOB* job,
                   int32_t* trackLimit, uint32_t* version, CSegmentBuilds* builds)
{
    uint64_t total = 0;
    int32_t foreign = 0;
    if (!ProjectFile_CheckFileId(file, &total, &foreign))
        return NK_E_BADDATA;
    project->bForeignFile = foreign ? 1 : 0;
    project->dwUnkept = 0;
    if (Cancelled(job))
        return NK_E_CANCELLED;
    SetProgress(job, 0);
    if (job)
        job->dwEventsRead = 0;

    tREADER r = {};
    r.file = file;
    r.stream = stream;
    r.at = kUnknown;
    r.project = project;
    r.job = job;
    r.total = total;
    r.fileEnd = 40 + total;
    // A file cut short ends where its bytes end: no chunk is read past them.
    int64_t actual = 0;
    if (NK_SUCCEEDED(NkFile_GetSize(file, &actual)) && actual >= 0 && static_cast<uint64_t>(actual) < r.fileEnd)
        r.fileEnd = static_cast<uint64_t>(actual);
    r.trackLimit = trackLimit;
    r.trackIndex = -1;
    r.rawFile = raw;
    r.builds = builds;
    wcsncpy(r.readPath, project->szPath, 259);
    // Object readers see their chunk through the file-handle stream's window.
    r.fileStream = FileStream_FromIStream(stream);
    if (!r.fileStream)
        return NK_E_INVALIDARG;

    // The settings first, wherever they stand.
    if (NK_FAILED(riff64_RestoreLocation(file, 40)))
        return NK_E_BADDATA;
    tRIFF64CHUNK settings;
    NKRESULT hr = riff64_FindChunkHeader(file, &CHUNKID_SETTINGS, static_cast<int64_t>(r.fileEnd), &settings);
    if (NK_FAILED(hr))
        return hr;
    if (settings.size > r.fileEnd - static_cast<uint64_t>(settings.start))
        return NK_E_BADDATA;
    {
        tCHILD c = {};
        c.chunk = settings;
        c.dataStart = static_cast<uint64_t>(settings.start) + 24;
        c.dataEnd = static_cast<uint64_t>(settings.start) + settings.size;
        uint32_t v = 0;
        tPROJIOARGS a = {};
        a.pProject = project;
        a.pExtra = &v;
        a.pOut = r.storedPath;
        hr = ReadObjectChunk(r, c, &a);
        if (version)
            *version = v;
        if (NK_FAILED(hr))
            return hr;
    }
    if (Cancelled(job))
        return NK_E_CANCELLED;
    const uint64_t storedIds = project->nEventIdCounter;
    SetProgress(job, Share(r, static_cast<uint64_t>(settings.start) + settings.size - 40));

    uint64_t remaining = total;
    uint64_t pos = 40;
    NKRESULT result = NK_S_OK;
    if (NK_FAILED(riff64_RestoreLocation(file, 40)))
        return NK_E_BADDATA;
    while (remaining >= 24) {
        tRIFF64CHUNK chunk;
        hr = riff64_ReadChunkHeader(file, &chunk);
        if (NK_FAILED(hr))
            return hr;
        remaining -= 24;
        uint64_t skip = Align8(chunk.size) - 24;
        if (skip > remaining) {
            // Only a last chunk without its padding may end past the declared length.
            if (skip != (remaining & ~static_cast<uint64_t>(7)) + 8)
                return NK_E_FAIL;
            remaining = skip;
        }
        // A chunk must end within the file's bytes (a file cut short fails here).
        uint64_t dataEnd = pos + chunk.size;
        if (chunk.size < 24 || dataEnd > r.fileEnd)
            return NK_E_BADDATA;
        if (riff64_IsList(&chunk)) {
            GUID type;
            if (NK_FAILED(riff64_ReadListType(file, &type)))
                return NK_E_BADDATA;
            uint64_t begin = pos + 40;
            r.at = begin;
            int32_t startShare = Share(r, pos - 40);
            int32_t endShare = Share(r, pos - 40 + 24 + skip);
            NKRESULT lr = NK_S_OK;
            if (Persist_SameId(type, CHUNKID_MEDIA_LIST)) {
                lr = ReadMediaList(r, begin, dataEnd, startShare, endShare, pos + 24 + skip);
                if (lr == NK_S_MISSINGMEDIA) {
                    r.missingMedia = true;
                    lr = NK_S_OK;
                }
            } else if (Persist_SameId(type, CHUNKID_TRACKS_LIST)) {
                lr = ReadTracks(r, begin, dataEnd);
            } else {
                lr = ReadTopList(r, type, begin, dataEnd);
            }
            if (NK_FAILED(lr))
                return lr;
            if (lr != NK_S_OK)
                result = lr;
        }
        pos += 24 + skip;
        r.at = kUnknown;
        if (NK_FAILED(riff64_RestoreLocation(file, static_cast<int64_t>(pos))))
            return NK_E_BADDATA;
        remaining -= skip;
        if (Cancelled(job))
            return NK_E_CANCELLED;
        SetProgress(job, Share(r, total - remaining));
    }
    // Events made while reading drew ids of their own; the counter goes on after every id kept
    // (noted as each event was read: a walk over a big project's events afterwards costs a cache
    // miss for each).
    project->nEventIdCounter = r.maxEventId > storedIds ? r.maxEventId : storedIds;
    r.mediaById.reset();
    if (job)
        job->dwEventsRead = EventsRead(r);
    // One warning names what the file holds that a save would drop.
    if (project->dwUnkept) {
        wchar_t what[400], format[200], line[600];
        ProjectFile_DescribeUnkept(project->dwUnkept, what, 400);
        NkPrintFN(line, 600, Media_LoadString(IDS_PERSIST_UNKEPT, format, 200), what);
        Persist_AddDetail(NK_S_FEATURESDROPPED, Media_LoadString(IDS_PERSIST_FEATURESDROPPED, format, 200));
        Persist_AddDetail(NK_S_FEATURESDROPPED, line);
        if (result == NK_S_OK)
            result = NK_S_FEATURESDROPPED;
    }
    if (r.missingMedia && job)
        job->bMissingMedia = 1;
    SetProgress(job, 100);
    return result;
}

} // namespace

NKRESULT ProjectFile_Read(HANDLE file, IStream* stream, tPROJECT* project, tPROJFILEJOB* job, int32_t* trackLimit,
                          uint32_t* version)
{
    if (version)
        *version = 0;
    if (trackLimit)
        *trackLimit = 0;
    if (!project || !stream)
        return NK_E_POINTER;
    Persist_RegisterRecords();
    CBufferedFile buffered(file, stream);
    NKRESULT hr;
    {
        // One hold for the whole read, as the open takes: each record added under it nests cheaply.
        CProjectLock lock(project, 1);
        CSegmentBuilds builds;
        hr = ReadWhole(buffered.Get(), file, stream, project, job, trackLimit, version,
                       job && job->bBuildSegments ? &builds : nullptr);
        // A read that fails leaves no list it cut (the project is not the file's).
        if (NK_FAILED(hr))
            builds.Discard();
        else if (builds.Built())
            job->dwEventsRead |= PROJREAD_SEGMENTSBUILT;
    }
    return buffered.Close(hr);
}

// ---- images of single objects ----------------------------------------------------------------

// The undo images of tracks and events are their lists as the project file holds them, written
// into and read from a memory file.

namespace {

// The chunk bodies' memory stream of the images, made once per thread (images are many and small).
CThreadBody g_ImageBody;

IStream* ImageBody()
{
    return g_ImageBody.Get();
}

// One object's list, written through the images' body stream.
template <typename T>
NKRESULT WriteImage(HANDLE file, tPROJECT* project, T* object, NKRESULT (*write)(tWRITER&, T*))
{
    if (!file || !project || !object)
        return NK_E_POINTER;
    Persist_RegisterRecords();
    IStream* body = ImageBody();
    if (!body)
        return NK_E_OUTOFMEMORY;
    tWRITER w = {file, nullptr, project, nullptr, body};
    return write(w, object);
}

} // namespace

NKRESULT ProjectFile_WriteTrackImage(HANDLE file, tPROJECT* project, tTRACK* track)
{
    return WriteImage(file, project, track, WriteTrackList);
}

NKRESULT ProjectFile_WriteEventImage(HANDLE file, tPROJECT* project, tEVENT* event)
{
    return WriteImage(file, project, event, WriteEventList);
}

namespace {

// A reader over [0, end) of a memory file, positioned at 0.
struct tIMAGEREADER {
    tREADER r = {};
    CFileHandleStream* fs = nullptr;
    NKRESULT Open(HANDLE file, tPROJECT* project, uint64_t end)
    {
        Persist_RegisterRecords();
        fs = FileStream_Construct(nullptr);
        if (!fs)
            return NK_E_OUTOFMEMORY;
        NKRESULT hr = FileStream_SetHandle(fs, file);
        if (NK_FAILED(hr))
            return hr;
        r.file = file;
        r.stream = FileStream_AsIStream(fs);
        r.fileStream = fs;
        r.project = project;
        r.total = end;
        r.fileEnd = end;
        r.at = kUnknown;
        r.trackIndex = -1;
        wcsncpy(r.readPath, project->szPath, 259);
        return NK_S_OK;
    }
    ~tIMAGEREADER()
    {
        r.mediaById.reset();
        if (fs)
            FileStream_AsIStream(fs)->Release();
    }
};

} // namespace

NKRESULT ProjectFile_ReadTrackImage(HANDLE file, tPROJECT* project, uint64_t size, int32_t index)
{
    if (!file || !project)
        return NK_E_POINTER;
    tIMAGEREADER ir;
    NKRESULT hr = ir.Open(file, project, size);
    if (NK_FAILED(hr))
        return hr;
    ir.r.trackIndex = index;
    int32_t lists = 0;
    hr = WalkList(ir.r, 0, size, [&](const tCHILD& c) -> NKRESULT {
        if (!IsListOf(c, CHUNKID_TRACK_LIST))
            return NK_S_OK;
        ++lists;
        NKRESULT tr = ReadTrackList(ir.r, c.dataStart, c.dataEnd);
        if (ir.r.trackIndex >= 0)
            ++ir.r.trackIndex;
        return tr;
    });
    return NK_SUCCEEDED(hr) && lists == 0 ? NK_E_BADDATA : hr;
}

NKRESULT ProjectFile_ReadEventImages(HANDLE file, tPROJECT* project, tTRACK* track, uint64_t size, int32_t* count)
{
    if (count)
        *count = 0;
    if (!file || !project || !track)
        return NK_E_POINTER;
    tIMAGEREADER ir;
    NKRESULT hr = ir.Open(file, project, size);
    if (NK_FAILED(hr))
        return hr;
    const bool onRuler = track == Project_GetVideoRulerTrack(project);
    return WalkList(ir.r, 0, size, [&](const tCHILD& c) -> NKRESULT {
        if (!IsListOf(c, CHUNKID_EVENT_LIST))
            return NK_S_OK;
        if (count)
            ++*count;
        return ReadEventList(ir.r, track, c.dataStart, c.dataEnd, onRuler);
    });
}
