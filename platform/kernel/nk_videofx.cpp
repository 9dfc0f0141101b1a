// Filter caches of video effect chains: the plug-in, its keyframes with their state blocks, the
// search, insertion and evaluation of keyframes, and the stream form of a cache.
//
// Stream form (little-endian): u32 record size (this word included), u32 version 1, 16-byte class
// id, u32 flags, i32 kind, i64 current keyframe time, u32 keyframe count, then per keyframe i64
// time, i32 curve, u32 flags, u32 state size and the state bytes.
#include "nkvideofx.h"
#include "nkplugin.h"
#include "result.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>
#include <atomic>

namespace {

// Parse gives this code for damaged records as well as for absent plug-ins.
// NkVideoFilterCache_Create treats both alike and keeps the bytes; only NK_E_OUTOFMEMORY makes it
// give up the cache.
constexpr NKRESULT kPlugInMissing = static_cast<NKRESULT>(0x8004E084);
constexpr uint32_t kVersion = 1;
// The fixed part of a record: 4 + 4 + 16 + 4 + 4 + 8 + 4 bytes. It must match the put calls in
// NkVideoFilterCache_Persist and the Take calls in Parse.
constexpr uint32_t kHeadBytes = 44;
// The fixed part of one keyframe: 8 + 4 + 4 + 4 bytes, with the state bytes after it.
constexpr uint32_t kKeyHeadBytes = 20;
constexpr uint32_t kMaxRecord = 64u << 20;   // no cache state of ours comes near this

std::atomic<LONG> g_NextCookie{0};   // a counter: relaxed

tNKVIDEOKEYFRAME* Keys(const tNKVIDEOFILTERCACHE* c)
{
    return c && c->pKeyframes ? static_cast<tNKVIDEOKEYFRAME*>(c->pKeyframes->pItems) : nullptr;
}

// A null cache and a cache without a list both count as 0, so loops up to KeyCount need no check
// of their own before they use Keys.
int32_t KeyCount(const tNKVIDEOFILTERCACHE* c)
{
    return c && c->pKeyframes ? c->pKeyframes->nCount : 0;
}

INkVideoPlugIn* PlugIn(const tNKVIDEOFILTERCACHE* c)
{
    return c ? reinterpret_cast<INkVideoPlugIn*>(c->pPlugin) : nullptr;
}

// The list is made on first need, so a cache can hold keyframes without having a plug-in yet.
NKRESULT EnsureKeys(tNKVIDEOFILTERCACHE* c)
{
    if (c->pKeyframes)
        return NK_S_OK;
    return NkList_CreateExZ(&c->pKeyframes, sizeof(tNKVIDEOKEYFRAME), 4, 8, NKLIST_ZEROFILL, 0, nullptr, nullptr);
}

HGLOBAL CopyBlock(const void* data, uint32_t size)
{
    // An empty state still gets a block of one byte, so a null handle from here means failure and
    // not emptiness. The true size has to travel beside the handle.
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
    if (g && size) {
        void* p = GlobalLock(g);
        std::memcpy(p, data, size);
        GlobalUnlock(g);
    }
    return g;
}

// Null comes back both for a null source and for a failed copy; a caller that accepts keyframes
// without a state must look at the source to tell them apart.
HGLOBAL DuplicateBlock(HGLOBAL source, uint32_t size)
{
    if (!source)
        return nullptr;
    const void* p = GlobalLock(source);
    HGLOBAL g = p ? CopyBlock(p, size) : nullptr;
    GlobalUnlock(source);
    return g;
}

// The bytes a stream holds, as a movable block.
NKRESULT BlockFromStream(IStream* stream, HGLOBAL* out, uint32_t* size)
{
    // The size is taken from the stream and not from its memory block, since the block may be
    // larger than what was written.
    STATSTG stat = {};
    HRESULT hr = stream->Stat(&stat, STATFLAG_NONAME);
    if (FAILED(hr))
        return hr;
    uint32_t n = static_cast<uint32_t>(stat.cbSize.QuadPart);
    HGLOBAL source = nullptr;
    hr = GetHGlobalFromStream(stream, &source);
    if (FAILED(hr))
        return hr;
    // The handle still belongs to the stream and goes away with it, so the caller is given a block
    // of its own. The outputs are set only once that copy exists.
    HGLOBAL g = DuplicateBlock(source, n);
    if (!g)
        return NK_E_OUTOFMEMORY;
    *out = g;
    *size = n;
    return NK_S_OK;
}

// A plug-in's state holding the given parameter values, as a movable block.
NKRESULT StateOfValues(INkVideoPlugIn* plugin, const float* values, DWORD count, HGLOBAL* state, uint32_t* size)
{
    IStream* stream = nullptr;
    // TRUE makes the stream free its memory on Release, which is why the state is copied out
    // before the Release below.
    HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    if (SUCCEEDED(hr))
        hr = plugin->WriteState(values, count, stream);
    if (SUCCEEDED(hr))
        hr = BlockFromStream(stream, state, size);
    if (stream)
        stream->Release();
    return hr;
}

// Binary search for the index of the first keyframe later than time, or the count if there is
// none; it needs the list in ascending time order. With keyframes at 0, 10, 10 and 20, time 10
// gives 3, time 5 gives 1 and time 25 gives 4. Equal times are passed over, so index - 1 is the
// last keyframe at or before time.
int32_t FirstLater(const tNKVIDEOFILTERCACHE* c, int64_t time)
{
    const tNKVIDEOKEYFRAME* k = Keys(c);
    int32_t lo = 0, hi = KeyCount(c);
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (k[mid].nTime <= time)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Reads one parameter out of a stored state block without loading that state into the plug-in, so
// evaluating keyframes does not go through its current state.
bool StateParam(INkVideoPlugIn* plugin, const tNKVIDEOKEYFRAME& k, uint32_t param, float* value)
{
    if (!k.hState)
        return false;
    const void* p = GlobalLock(k.hState);
    bool ok = p && SUCCEEDED(plugin->ReadStateParam(p, k.cbState, param, value));
    GlobalUnlock(k.hState);
    return ok;
}

// A forward reader over bytes it does not own: the buffer must outlive it and any pointer Span
// gives out. A read that does not fit fails without moving the position.
class CReader {
public:
    CReader(const uint8_t* data, uint32_t size) : m_p(data), m_end(data + size) {}
    template <class T> bool Take(T* out)
    {
        // The bytes left are compared with the size wanted, rather than moving the pointer first,
        // so it never passes the end.
        if (static_cast<size_t>(m_end - m_p) < sizeof(T))
            return false;
        // Fields follow each other without padding and may be unaligned, hence a copy and not a
        // cast.
        std::memcpy(out, m_p, sizeof(T));
        m_p += sizeof(T);
        return true;
    }
    // Gives a pointer into the buffer itself, not a copy. A length of 0 succeeds even at the end,
    // so null means only that too few bytes are left.
    const uint8_t* Span(uint32_t n)
    {
        if (static_cast<size_t>(m_end - m_p) < n)
            return nullptr;
        const uint8_t* p = m_p;
        m_p += n;
        return p;
    }
    bool AtEnd() const { return m_p == m_end; }

private:
    const uint8_t* m_p;
    const uint8_t* m_end;
};

// Reads a record into a fresh cache: the plug-in made and every keyframe state checked by it.
NKRESULT Parse(tNKVIDEOFILTERCACHE* c, const uint8_t* data, uint32_t size, const tNKGUIDMAP* map, int32_t rows)
{
    CReader r(data, size);
    uint32_t recordSize = 0, version = 0, flags = 0, count = 0;
    int32_t kind = 0;
    GUID clsid;
    int64_t current = 0;
    // The order of the tests matters: size - kHeadBytes cannot wrap, because the reads before it
    // have already taken all 44 bytes. The bound on count stops a damaged number before the loop:
    // a record of 104 bytes can hold at most (104 - 44) / 20 = 3 keyframes.
    if (!r.Take(&recordSize) || recordSize != size || !r.Take(&version) || version != kVersion || !r.Take(&clsid) ||
        !r.Take(&flags) || !r.Take(&kind) || !r.Take(&current) || !r.Take(&count) ||
        count > (size - kHeadBytes) / kKeyHeadBytes)
        return kPlugInMissing;
    // The rows are applied in order to the id as it then stands, so a row for A to B followed by
    // one for B to C turns A into C.
    for (int32_t i = 0; map && i < rows; ++i)
        if (IsEqualGUID(map[i].from, clsid))
            clsid = map[i].to;
    tNKPLUGINNODE node;
    if (NkPlugIn_FindNode(NKPLUGINLIST_VIDEO, &clsid, &node) != 0)
        return kPlugInMissing;
    // The kind comes from the plug-in's list entry; the one in the record is read only to get past
    // it.
    NKRESULT hr = NkVideoFilterCache_Init(c, &clsid, node.nKind, flags);
    if (NK_FAILED(hr))
        return kPlugInMissing;
    c->nCurrentKeyTime = current;
    INkVideoPlugIn* plugin = PlugIn(c);
    // The lowest value lets any first time pass. Later times may repeat but not go back, which is
    // the order FirstLater depends on.
    int64_t last = INT64_MIN;
    for (uint32_t i = 0; i < count; ++i) {
        tNKVIDEOKEYFRAME k = {};
        uint32_t stateSize = 0;
        if (!r.Take(&k.nTime) || !r.Take(&k.nCurve) || !r.Take(&k.dwFlags) || !r.Take(&stateSize))
            return kPlugInMissing;
        const uint8_t* state = r.Span(stateSize);
        // Keyframes out of order, or states the plug-in would not load, make the record damaged.
        if (!state || k.nTime < last || FAILED(plugin->CheckState(state, stateSize)))
            return kPlugInMissing;
        last = k.nTime;
        k.nSavedTime = k.nTime;
        k.cbState = stateSize;
        k.hState = CopyBlock(state, stateSize);
        if (!k.hState)
            return NK_E_OUTOFMEMORY;
        // Until the list has taken the record, its block belongs to this function and must be
        // freed here. Blocks already in the list are freed when the caller clears the cache.
        if (NkList_InsertList(c->pKeyframes, -1, &k, 1) < 0) {
            GlobalFree(k.hState);
            return NK_E_OUTOFMEMORY;
        }
    }
    // Bytes left over after the last keyframe also make the record damaged.
    if (!r.AtEnd())
        return kPlugInMissing;
    // The plug-in starts out with the state at its edited time.
    int32_t at = NkVideoKeyframe_FindAtOrBefore(c, current);
    if (count > 0) {
        // An edited time before the first keyframe gives -1, and the first keyframe is used
        // instead.
        const tNKVIDEOKEYFRAME& k = Keys(c)[at < 0 ? 0 : at];
        NkVideoFilterCache_LoadState(c, k.hState, k.cbState);
    }
    return NK_S_OK;
}

} // namespace

// ---- cache lists ----

NKAPI int32_t NKCALL NkVideoPlugin_CreateCacheList(tNKLIST** list)
{
    if (!list)
        return NK_E_POINTER;
    // The items are pointers to caches, not the caches themselves; NkVideoPlugin_GetCache reads
    // them that way.
    return NkList_CreateExZ(list, sizeof(tNKVIDEOFILTERCACHE*), 4, 4, 0, 0, nullptr, nullptr);
}

// The list owns its caches: each one is deleted first, then the list. Pointers got from
// NkVideoPlugin_GetCache are dead afterwards.
NKAPI int32_t NKCALL NkVideoPlugin_DestroyCacheList(tNKLIST* list)
{
    if (!list)
        return NK_S_OK;
    for (int32_t i = list->nCount - 1; i >= 0; --i)
        NkVideoFilterCache_Delete(NkVideoPlugin_GetCache(list, i));
    return NkList_Destroy(list);
}

NKAPI tNKVIDEOFILTERCACHE* NKCALL NkVideoPlugin_GetCache(const tNKLIST* list, int32_t index)
{
    if (!list || index < 0 || index >= list->nCount)
        return nullptr;
    return static_cast<tNKVIDEOFILTERCACHE**>(list->pItems)[index];
}

// ---- caches ----

NKAPI tNKVIDEOFILTERCACHE* NKCALL NkVideoFilterCache_New(void)
{
    // The zero fill matters: NkVideoFilterCache_UnInit and EnsureKeys take a null pointer to mean
    // that nothing is held. The memory comes from the process heap, so it has to go back through
    // NkVideoFilterCache_Delete.
    return static_cast<tNKVIDEOFILTERCACHE*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(tNKVIDEOFILTERCACHE)));
}

NKAPI void NKCALL NkVideoFilterCache_Delete(tNKVIDEOFILTERCACHE* cache)
{
    if (!cache)
        return;
    NkVideoFilterCache_UnInit(cache);
    HeapFree(GetProcessHeap(), 0, cache);
}

// Expects a new cache or one cleared by NkVideoFilterCache_UnInit, since the plug-in pointers are
// overwritten without a release. On failure the cache may already have its empty keyframe list,
// but no plug-in.
NKAPI int32_t NKCALL NkVideoFilterCache_Init(tNKVIDEOFILTERCACHE* c, const GUID* clsid, int32_t kind, uint32_t flags)
{
    if (!c || !clsid)
        return NK_E_POINTER;
    NKRESULT hr = EnsureKeys(c);
    if (NK_FAILED(hr))
        return hr;
    void* plugin = nullptr;
    hr = NkPlugIn_CreateFromList(NKPLUGINLIST_VIDEO, clsid, &IID_INkVideoPlugIn, &plugin);
    if (NK_FAILED(hr))
        return hr;
    c->ident = *clsid;
    c->pPlugin = static_cast<INkVideoPlugIn*>(plugin);
    void* aware = nullptr;
    // This interface is optional: a plug-in without it leaves pHostAware null and Init still
    // succeeds.
    if (SUCCEEDED(c->pPlugin->QueryInterface(IID_INkVideoHostAware, &aware)))
        c->pHostAware = static_cast<INkVideoHostAware*>(aware);
    c->nKind = kind;
    c->dwFlags = flags;
    return NK_S_OK;
}

NKAPI void NKCALL NkVideoFilterCache_UnInit(tNKVIDEOFILTERCACHE* c)
{
    if (!c)
        return;
    if (c->pHostAware) {
        // The plug-in is told to let go of the host context before the context and the plug-in are
        // released.
        reinterpret_cast<INkVideoHostAware*>(c->pHostAware)->SetHostContext(nullptr);
        c->pHostAware->Release();
    }
    if (c->pHostContext)
        c->pHostContext->Release();
    if (c->pPlugin)
        c->pPlugin->Release();
    // The state blocks are separate allocations, reached only through the records, so they are
    // freed while the list still exists.
    for (int32_t i = 0; i < KeyCount(c); ++i)
        NkVideoKeyframe_FreeState(&Keys(c)[i]);
    NkList_Destroy(c->pKeyframes);
    HeapFree(GetProcessHeap(), 0, c->pMissing);
    // Back to the state of a new cache: a second call finds nothing to free, and Init or Copy can
    // fill it again.
    std::memset(c, 0, sizeof(*c));
}

NKAPI int32_t NKCALL NkVideoFilterCache_CreateNewCookie(void)
{
    // fetch_add returns the value before the addition, so the first cookie is 1. Since 0 is not
    // given out, it can stand for no cookie.
    LONG cookie = g_NextCookie.fetch_add(1, std::memory_order_relaxed) + 1;
    if (cookie <= 0) {
        // After two thousand million caches the numbers start again above 0.
        g_NextCookie.store(1, std::memory_order_relaxed);
        cookie = 1;
    }
    return cookie;
}

// Saves the plug-in's present state, which need not equal that of any keyframe. On success the
// caller owns the block and frees it with GlobalFree; once the two output pointers are accepted, a
// failure leaves null and 0.
NKAPI int32_t NKCALL NkVideoFilterCache_SaveState(tNKVIDEOFILTERCACHE* c, HGLOBAL* state, uint32_t* size)
{
    if (!state || !size)
        return NK_E_POINTER;
    *state = nullptr;
    *size = 0;
    if (!c || !c->pPlugin)
        return NK_E_INVALIDARG;
    IPersistStream* persist = nullptr;
    HRESULT hr = c->pPlugin->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist));
    if (FAILED(hr))
        return hr;
    IStream* stream = nullptr;
    hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    // FALSE leaves the plug-in's own record of unsaved changes as it was.
    if (SUCCEEDED(hr))
        hr = persist->Save(stream, FALSE);
    if (SUCCEEDED(hr))
        hr = BlockFromStream(stream, state, size);
    if (stream)
        stream->Release();
    persist->Release();
    return hr;
}

NKAPI int32_t NKCALL NkVideoFilterCache_LoadState(tNKVIDEOFILTERCACHE* c, HGLOBAL state, uint32_t size)
{
    if (!c || !c->pPlugin || !state)
        return NK_E_INVALIDARG;
    IPersistStream* persist = nullptr;
    HRESULT hr = c->pPlugin->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist));
    if (FAILED(hr))
        return hr;
    // The stream made below frees its block on Release, so it gets a copy and the caller keeps the
    // original.
    HGLOBAL copy = DuplicateBlock(state, size);
    IStream* stream = nullptr;
    hr = copy ? CreateStreamOnHGlobal(copy, TRUE, &stream) : NK_E_OUTOFMEMORY;
    if (SUCCEEDED(hr)) {
        ULARGE_INTEGER limit;
        limit.QuadPart = size;
        // The memory block may be larger than asked for, and the stream takes its length from the
        // block; this cuts it back to the state's true size before the plug-in reads.
        stream->SetSize(limit);
        hr = persist->Load(stream);
        stream->Release();
    } else if (copy) {
        // Reached when the stream could not be made. Once there is a stream, the copy belongs to
        // it and must not be freed here.
        GlobalFree(copy);
    }
    persist->Release();
    return hr;
}

NKAPI int32_t NKCALL NkVideoFilterCache_Persist(const tNKVIDEOFILTERCACHE* c, IStream* stream)
{
    if (!c || !stream)
        return NK_E_POINTER;
    // A cache without a plug-in writes back the bytes kept by NkVideoFilterCache_Create unchanged,
    // so a project loaded and saved without the plug-in keeps its settings. An empty cache writes
    // nothing.
    if (!c->pPlugin)
        return c->cbMissing ? stream->Write(c->pMissing, c->cbMissing, nullptr) : NK_S_OK;
    // The total is worked out first because it is the first word of the record. Two keyframes with
    // 10-byte states give 44 + 2 x (20 + 10) = 104.
    uint64_t total = kHeadBytes;
    for (int32_t i = 0; i < KeyCount(c); ++i)
        total += kKeyHeadBytes + Keys(c)[i].cbState;
    if (total > kMaxRecord)
        return NK_E_INVALIDARG;
    // The record is built in memory and written in one call, so a state that cannot be locked
    // fails before anything reaches the stream.
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(total));
    auto put = [&out](const void* p, size_t n) {
        out.insert(out.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    };
    uint32_t size = static_cast<uint32_t>(total), version = kVersion, count = static_cast<uint32_t>(KeyCount(c));
    put(&size, 4);
    put(&version, 4);
    put(&c->ident, 16);
    put(&c->dwFlags, 4);
    put(&c->nKind, 4);
    put(&c->nCurrentKeyTime, 8);
    put(&count, 4);
    for (int32_t i = 0; i < KeyCount(c); ++i) {
        const tNKVIDEOKEYFRAME& k = Keys(c)[i];
        // This flag is left out of the record; the keyframe in memory keeps it.
        uint32_t flags = k.dwFlags & ~NKVKF_SHIFTED;
        put(&k.nTime, 8);
        put(&k.nCurve, 4);
        put(&flags, 4);
        put(&k.cbState, 4);
        if (k.cbState) {
            const void* p = GlobalLock(k.hState);
            if (!p)
                return NK_E_OUTOFMEMORY;
            put(p, k.cbState);
            GlobalUnlock(k.hState);
        }
    }
    ULONG written = 0;
    HRESULT hr = stream->Write(out.data(), size, &written);
    return FAILED(hr) ? hr : written == size ? NK_S_OK : NK_E_WRITEFAILED;
}

// The result and the output must be looked at together. With kPlugInMissing the caller still gets
// a cache, holding only the raw bytes, and owns it; with the other errors the output is null, if
// it was given at all.
NKAPI int32_t NKCALL NkVideoFilterCache_Create(IStream* stream, uint32_t limit, const tNKGUIDMAP* map, int32_t rows,
                                               tNKVIDEOFILTERCACHE** out)
{
    if (!stream || !out)
        return NK_E_POINTER;
    *out = nullptr;
    uint32_t declared = 0;
    ULONG got = 0;
    if (FAILED(stream->Read(&declared, 4, &got)) || got != 4)
        return NK_E_BADDATA;
    // What the record says it holds, but never past the limit: a size past it keeps what is there.
    uint32_t want = declared < 4 ? 4 : declared;
    // The limit counts the size word, which has already been read, hence at least 4. A record
    // declaring 100 bytes under a limit of 60 is read to 60; Parse then finds 100 against 60, and
    // those 60 bytes are kept.
    if (want > limit)
        want = limit < 4 ? 4 : limit;
    if (want > kMaxRecord)
        want = kMaxRecord;
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &declared, 4);
    // The buffer grows with what really arrives, in pieces of up to 4096 bytes, so a false size on
    // a short stream does not claim its full amount of memory.
    while (bytes.size() < want) {
        uint8_t chunk[4096];
        ULONG ask = static_cast<ULONG>(want - bytes.size() < sizeof(chunk) ? want - bytes.size() : sizeof(chunk));
        got = 0;
        if (FAILED(stream->Read(chunk, ask, &got)) || got == 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    tNKVIDEOFILTERCACHE* c = NkVideoFilterCache_New();
    if (!c)
        return NK_E_OUTOFMEMORY;
    NKRESULT hr = Parse(c, bytes.data(), static_cast<uint32_t>(bytes.size()), map, rows);
    if (hr == NK_E_OUTOFMEMORY) {
        NkVideoFilterCache_Delete(c);
        return hr;
    }
    if (NK_FAILED(hr)) {
        // A missing plug-in: only the bytes are kept, to be written back as they were.
        NkVideoFilterCache_UnInit(c);
        c->pMissing = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, bytes.size()));
        if (!c->pMissing) {
            NkVideoFilterCache_Delete(c);
            return NK_E_OUTOFMEMORY;
        }
        std::memcpy(c->pMissing, bytes.data(), bytes.size());
        c->cbMissing = static_cast<uint32_t>(bytes.size());
        // The class id lies at bytes 8 to 23. It is taken as the record has it, without the id
        // map, so the missing plug-in can still be identified.
        if (bytes.size() >= 24)
            std::memcpy(&c->ident, bytes.data() + 8, 16);
        hr = kPlugInMissing;
    }
    *out = c;
    return hr;
}

NKAPI int32_t NKCALL NkVideoFilterCache_Copy(tNKVIDEOFILTERCACHE* target, const tNKVIDEOFILTERCACHE* source)
{
    // Copying a cache onto itself is refused because the target is emptied before the source is
    // read.
    if (!target || !source || target == source)
        return NK_E_INVALIDARG;
    NkVideoFilterCache_UnInit(target);
    if (!source->pPlugin) {
        target->ident = source->ident;
        if (source->cbMissing) {
            target->pMissing = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, source->cbMissing));
            if (!target->pMissing)
                return NK_E_OUTOFMEMORY;
            std::memcpy(target->pMissing, source->pMissing, source->cbMissing);
            target->cbMissing = source->cbMissing;
        }
        return NK_S_OK;
    }
    NKRESULT hr = NkVideoFilterCache_Init(target, &source->ident, source->nKind, source->dwFlags);
    if (NK_FAILED(hr))
        return hr;
    target->nCurrentKeyTime = source->nCurrentKeyTime;
    for (int32_t i = 0; i < KeyCount(source); ++i) {
        // Left unset on purpose: NkVideoKeyframe_CopyRecord overwrites the whole record and does
        // not free an old block in it.
        tNKVIDEOKEYFRAME k;
        hr = NkVideoKeyframe_CopyRecord(&k, &Keys(source)[i]);
        if (NK_SUCCEEDED(hr) && NkList_InsertList(target->pKeyframes, -1, &k, 1) < 0) {
            NkVideoKeyframe_FreeState(&k);
            hr = NK_E_OUTOFMEMORY;
        }
        if (NK_FAILED(hr)) {
            // A half-copied keyframe list is not left behind; the target ends up empty.
            NkVideoFilterCache_UnInit(target);
            return hr;
        }
    }
    // The plug-in's present state may differ from its keyframes, so it is carried over separately.
    // A failure here does not undo the copy.
    HGLOBAL state = nullptr;
    uint32_t size = 0;
    if (NK_SUCCEEDED(NkVideoFilterCache_SaveState(const_cast<tNKVIDEOFILTERCACHE*>(source), &state, &size))) {
        NkVideoFilterCache_LoadState(target, state, size);
        GlobalFree(state);
    }
    return NK_S_OK;
}

// ---- keyframes ----

NKAPI int32_t NKCALL NkVideoKeyframe_GetCount(const tNKVIDEOFILTERCACHE* cache)
{
    return KeyCount(cache);
}

// The pointer leads into the list's own array, so do not hold it across an insertion or deletion.
NKAPI tNKVIDEOKEYFRAME* NKCALL NkVideoKeyframe_Get(const tNKVIDEOFILTERCACHE* cache, int32_t index)
{
    if (index < 0 || index >= KeyCount(cache))
        return nullptr;
    return &Keys(cache)[index];
}

NKAPI int32_t NKCALL NkVideoKeyframe_FindAtOrBefore(const tNKVIDEOFILTERCACHE* cache, int64_t time)
{
    // An empty list, or a time before the first keyframe, gives -1. Among equal times the last one
    // is found.
    return FirstLater(cache, time) - 1;
}

NKAPI int32_t NKCALL NkVideoKeyframe_Find(const tNKVIDEOFILTERCACHE* cache, int64_t time)
{
    int32_t i = NkVideoKeyframe_FindAtOrBefore(cache, time);
    return i >= 0 && Keys(cache)[i].nTime == time ? i : -1;
}

// On success the keyframe takes over the state block; on failure it still belongs to the caller.
// An existing keyframe at the same time is not replaced: the new one goes in after it. The result
// is the new index or a negative error.
NKAPI int32_t NKCALL NkVideoKeyframe_Insert(tNKVIDEOFILTERCACHE* cache, int64_t time, int32_t curve, uint32_t flags,
                                            HGLOBAL state, uint32_t size)
{
    if (!cache)
        return NK_E_POINTER;
    NKRESULT hr = EnsureKeys(cache);
    if (NK_FAILED(hr))
        return hr;
    tNKVIDEOKEYFRAME k = {};
    k.nTime = time;
    k.nSavedTime = time;
    k.nCurve = curve;
    k.dwFlags = flags;
    k.hState = state;
    k.cbState = state ? size : 0;
    int32_t at = FirstLater(cache, time);
    hr = NkList_InsertList(cache->pKeyframes, at, &k, 1);
    return NK_FAILED(hr) ? hr : at;
}

NKAPI int32_t NKCALL NkVideoKeyframe_InsertSmart(tNKVIDEOFILTERCACHE* cache, int64_t time, int32_t curve, int32_t flags)
{
    if (!cache || !cache->pPlugin)
        return NK_E_INVALIDARG;
    // A keyframe already at this time is returned as it is; its curve, flags and state are not
    // changed.
    int32_t existing = NkVideoKeyframe_Find(cache, time);
    if (existing >= 0)
        return existing;
    int32_t n = KeyCount(cache);
    int32_t before = NkVideoKeyframe_FindAtOrBefore(cache, time);
    // A negative curve means to take over that of the keyframe before, or the default type if
    // there is none.
    if (curve < 0)
        curve = before >= 0 ? Keys(cache)[before].nCurve : NkVideoKeyframe_GetDefaultKeyframeType();
    HGLOBAL state = nullptr;
    uint32_t size = 0;
    NKRESULT hr;
    if (n == 0) {
        // The first keyframe records what the plug-in is set to now.
        hr = NkVideoFilterCache_SaveState(cache, &state, &size);
    } else if (before < 0 || before == n - 1) {
        // Outside the range of keyframes the value is held flat, so a copy of the nearest state
        // leaves the result as it was.
        const tNKVIDEOKEYFRAME& k = Keys(cache)[before < 0 ? 0 : before];
        state = DuplicateBlock(k.hState, k.cbState);
        size = k.cbState;
        // A null copy is an error only if there was a state to copy; a keyframe without one leads
        // to another without one.
        hr = state || !k.hState ? NK_S_OK : NK_E_OUTOFMEMORY;
    } else {
        // Between two keyframes: every parameter at this time, written as a state.
        INkVideoPlugIn* plugin = PlugIn(cache);
        DWORD params = 0;
        plugin->GetParamCount(&params);
        std::vector<float> values(params ? params : 1);
        for (DWORD i = 0; i < params; ++i)
            NkVideoKeyframe_GetParamAt(cache, i, time, &values[i]);
        hr = StateOfValues(plugin, values.data(), params, &state, &size);
    }
    if (NK_FAILED(hr))
        return hr;
    int32_t at = NkVideoKeyframe_Insert(cache, time, curve, flags < 0 ? 0u : static_cast<uint32_t>(flags), state, size);
    if (at < 0 && state)
        GlobalFree(state);
    return at;
}

NKAPI int32_t NKCALL NkVideoKeyframe_Delete(tNKVIDEOFILTERCACHE* cache, int32_t index)
{
    tNKVIDEOKEYFRAME* k = NkVideoKeyframe_Get(cache, index);
    if (!k)
        return 0;
    // Freed before the record is taken out, while k still points at it.
    NkVideoKeyframe_FreeState(k);
    NkList_DeleteList(cache->pKeyframes, index, 1, 0);
    return 1;
}

NKAPI void NKCALL NkVideoKeyframe_FreeState(tNKVIDEOKEYFRAME* k)
{
    if (!k)
        return;
    if (k->hState)
        GlobalFree(k->hState);
    // Clearing the handle makes a second call do nothing. The record itself stays in its list.
    k->hState = nullptr;
    k->cbState = 0;
}

NKAPI int32_t NKCALL NkVideoKeyframe_CopyRecord(tNKVIDEOKEYFRAME* target, const tNKVIDEOKEYFRAME* source)
{
    if (!target || !source)
        return NK_E_POINTER;
    *target = *source;
    // The plain copy above has brought in the source's handle. It is dropped at once so that the
    // two records never share a block, which would be freed twice.
    target->hState = nullptr;
    if (source->hState) {
        target->hState = DuplicateBlock(source->hState, source->cbState);
        if (!target->hState) {
            target->cbState = 0;
            return NK_E_OUTOFMEMORY;
        }
    }
    return NK_S_OK;
}

namespace {

// This form also holds the saved time, which the cache record leaves out: 8 + 8 + 4 + 4 + 4 bytes.
constexpr uint32_t kKeyRecordHead = 28;   // time, saved time, curve, flags, state size

// The bytes a stream has left after its present position.
bool BytesLeft(IStream* stream, uint64_t* left)
{
    STATSTG stat = {};
    LARGE_INTEGER zero = {};
    ULARGE_INTEGER at = {};
    // A seek by 0 from the current position moves nothing and only reports where the stream
    // stands.
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME)) || FAILED(stream->Seek(zero, STREAM_SEEK_CUR, &at)))
        return false;
    *left = stat.cbSize.QuadPart > at.QuadPart ? stat.cbSize.QuadPart - at.QuadPart : 0;
    return true;
}

bool ReadAll(IStream* stream, void* out, ULONG n)
{
    ULONG got = 0;
    // A stream may report success for a short read, so the count has to be compared as well.
    return SUCCEEDED(stream->Read(out, n, &got)) && got == n;
}

} // namespace

// The number of keyframes is not written, so the caller must store it and pass it to
// NkVideoKeyframe_Load. An error part way leaves the records already written in the stream.
NKAPI int32_t NKCALL NkVideoKeyframe_Persist(IStream* stream, const tNKLIST* list, int32_t first, int32_t count)
{
    if (!stream || !list || first < 0 || count < 0 || first + count > list->nCount)
        return NK_E_INVALIDARG;
    for (int32_t i = first; i < first + count; ++i) {
        const tNKVIDEOKEYFRAME& k = static_cast<const tNKVIDEOKEYFRAME*>(list->pItems)[i];
        const uint32_t size = k.hState ? k.cbState : 0;
        uint8_t head[kKeyRecordHead];
        std::memcpy(head, &k.nTime, 8);
        std::memcpy(head + 8, &k.nSavedTime, 8);
        std::memcpy(head + 16, &k.nCurve, 4);
        std::memcpy(head + 20, &k.dwFlags, 4);
        std::memcpy(head + 24, &size, 4);
        HRESULT hr = stream->Write(head, sizeof head, nullptr);
        if (SUCCEEDED(hr) && size) {
            const void* p = GlobalLock(k.hState);
            hr = p ? stream->Write(p, size, nullptr) : NK_E_OUTOFMEMORY;
            GlobalUnlock(k.hState);
        }
        if (FAILED(hr))
            return hr;
    }
    return NK_S_OK;
}

// Reads everything into a vector first and touches the list only at the end, so a damaged stream
// adds nothing to it. The stream position has moved by then. Times are taken as they come; the
// searches by time rely on ascending order.
NKAPI int32_t NKCALL NkVideoKeyframe_Load(tNKLIST* list, IStream* stream, int32_t count)
{
    constexpr NKRESULT kDamaged = static_cast<NKRESULT>(0x8004E008);
    uint64_t left = 0;
    if (!list || !stream || count < 0 || list->nItemSize != static_cast<int32_t>(sizeof(tNKVIDEOKEYFRAME)))
        return NK_E_INVALIDARG;
    // Each keyframe takes at least 28 bytes, so a count of 10 needs 280 bytes left. A false count
    // is refused before the loop begins.
    if (!BytesLeft(stream, &left) || static_cast<uint64_t>(count) * kKeyRecordHead > left)
        return kDamaged;
    std::vector<tNKVIDEOKEYFRAME> read;
    NKRESULT hr = NK_S_OK;
    for (int32_t i = 0; i < count && NK_SUCCEEDED(hr); ++i) {
        uint8_t head[kKeyRecordHead];
        tNKVIDEOKEYFRAME k = {};
        uint32_t size = 0;
        if (!ReadAll(stream, head, sizeof head)) {
            hr = kDamaged;
            break;
        }
        left -= kKeyRecordHead;
        std::memcpy(&k.nTime, head, 8);
        std::memcpy(&k.nSavedTime, head + 8, 8);
        std::memcpy(&k.nCurve, head + 16, 4);
        std::memcpy(&k.dwFlags, head + 20, 4);
        std::memcpy(&size, head + 24, 4);
        // Tested before the allocation, so a damaged size does not ask for more memory than the
        // stream could fill.
        if (size > left || size > kMaxRecord) {
            hr = kDamaged;
            break;
        }
        if (size) {
            k.hState = GlobalAlloc(GMEM_MOVEABLE, size);
            void* p = k.hState ? GlobalLock(k.hState) : nullptr;
            const bool ok = p && ReadAll(stream, p, size);
            if (k.hState)
                GlobalUnlock(k.hState);
            if (!ok) {
                // This block is not in the vector yet, so the clean-up at the end would miss it.
                if (k.hState)
                    GlobalFree(k.hState);
                hr = p ? kDamaged : NK_E_OUTOFMEMORY;
                break;
            }
            k.cbState = size;
            left -= size;
        }
        read.push_back(k);
    }
    // One call hands over all records and, with them, their state blocks. If it fails, the vector
    // still owns the blocks and they are freed below.
    if (NK_SUCCEEDED(hr) && !read.empty() && NkList_InsertList(list, -1, read.data(), static_cast<int32_t>(read.size())) < 0)
        hr = NK_E_OUTOFMEMORY;
    if (NK_FAILED(hr))
        for (tNKVIDEOKEYFRAME& k : read)
            NkVideoKeyframe_FreeState(&k);
    return hr;
}

// Moves the edited time and brings the plug-in to the values the keyframes give there. The time is
// stored even if there is nothing to evaluate, in which case the result is NK_S_FALSE. The last
// two arguments are not used.
NKAPI int32_t NKCALL NkVideoKeyframe_SetTransformParam(tNKVIDEOFILTERCACHE* cache, int64_t time, int32_t, int32_t)
{
    if (!cache)
        return NK_E_POINTER;
    cache->nCurrentKeyTime = time;
    INkVideoPlugIn* plugin = PlugIn(cache);
    if (!plugin || KeyCount(cache) == 0)
        return NK_S_FALSE;
    DWORD params = 0;
    plugin->GetParamCount(&params);
    if (params == 0 || params > 256)
        return NK_S_FALSE;
    std::vector<float> values(params);
    // One parameter that cannot be evaluated ends the call before anything is loaded, so the
    // plug-in does not get a partly filled state.
    for (DWORD i = 0; i < params; ++i)
        if (NkVideoKeyframe_GetParamAt(cache, i, time, &values[i]) < 0)
            return NK_S_FALSE;
    HGLOBAL state = nullptr;
    uint32_t size = 0;
    HRESULT hr = StateOfValues(plugin, values.data(), params, &state, &size);
    if (SUCCEEDED(hr)) {
        hr = NkVideoFilterCache_LoadState(cache, state, size);
        GlobalFree(state);
    }
    return hr;
}

NKAPI double NKCALL NkVideoKeyframe_Shape(int32_t curve, double f)
{
    if (curve == NKKEYFRAME_DEFAULT || curve < NKKEYFRAME_LINEAR || curve > NKKEYFRAME_SHARP)
        curve = NkVideoKeyframe_GetDefaultKeyframeType();
    switch (curve) {
    case 1: return 0.0;                                   // hold
    case 2: return f * f;                                 // slow
    case 3: return 1.0 - (1.0 - f) * (1.0 - f);           // fast
    case 4: return f * f * (3.0 - 2.0 * f);               // smooth
    case 5: {                                             // sharp: steep at both ends
        // g runs from -1 to 1 and cbrt keeps its sign, so 0, 0.5 and 1 map to themselves. For f =
        // 0.25, g is -0.5 and the result about 0.10; the change is quickest around the middle.
        double g = 2.0 * f - 1.0;
        return 0.5 + 0.5 * std::cbrt(g);
    }
    default: return f;                                    // linear
    }
}

NKAPI int32_t NKCALL NkVideoKeyframe_GetParamAt(const tNKVIDEOFILTERCACHE* cache, uint32_t param, int64_t time,
                                                float* value)
{
    INkVideoPlugIn* plugin = PlugIn(cache);
    int32_t n = KeyCount(cache);
    if (!value)
        return NK_E_POINTER;
    if (!plugin || n == 0)
        return NK_E_INVALIDARG;
    const tNKVIDEOKEYFRAME* k = Keys(cache);
    // With NKVFC_NOKEYFRAMES set, the first keyframe serves for every time.
    int32_t i = (cache->dwFlags & NKVFC_NOKEYFRAMES) ? 0 : FirstLater(cache, time) - 1;
    // Before the first keyframe and from the last one on there is no pair to blend, so the nearest
    // keyframe's value is returned directly.
    if (i < 0 || i >= n - 1 || (cache->dwFlags & NKVFC_NOKEYFRAMES))
        return StateParam(plugin, k[i < 0 ? 0 : i], param, value) ? NK_S_OK : NK_E_INVALIDARG;
    float a = 0.0f, b = 0.0f;
    if (!StateParam(plugin, k[i], param, &a) || !StateParam(plugin, k[i + 1], param, &b))
        return NK_E_INVALIDARG;
    int64_t span = k[i + 1].nTime - k[i].nTime;
    // The earlier keyframe's curve shapes the stretch up to the next. With values 10 at time 0 and
    // 20 at time 100, time 25 gives f = 0.25: linear yields 12.5 and slow 10 + 10 x 0.0625 =
    // 10.625. The test on span avoids a division by 0.
    double f = span > 0 ? static_cast<double>(time - k[i].nTime) / static_cast<double>(span) : 0.0;
    *value = static_cast<float>(a + (b - a) * NkVideoKeyframe_Shape(k[i].nCurve, f));
    return NK_S_OK;
}
