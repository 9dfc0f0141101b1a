// Generated media drawn by a generator plug-in: the control that owns the plug-in (a chain of one
// cache with its keyframes), the frame size and length, and the stored settings. The kernel's
// frame-source reader asks it for every frame.
//
// Threads: the chain belongs to the project and changes under its exclusive lock. A frame key is
// asked where the project may be read (the slice builder holds the shared lock); it keeps the
// values and the plug-in the frame is drawn with, so that a render thread without the lock draws
// from those and never walks the keyframes.
#include "media/media_meta_readers.h"

#include "include/event.h"
#include "include/project.h"
#include "include/take.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/event.h"
#include "model/event_motion.h"
#include "model/model_util.h"
#include "model/pancrop.h"
#include "model/project_lock.h"
#include "model/take.h"
#include "model/video_ctx.h"
#include "model/video_fx.h"
#include "nkfileio.h"
#include "nkplugin.h"
#include "nkrefcount.h"
#include "nkvideofx.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"

#include <math.h>
#include <objbase.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

namespace {

// Run-wide numbers of generated media and of their generators. 0 stays free: a path numbered 0
// asks for the next number.
std::atomic<int64_t> g_MediaInstance{1};
std::atomic<int64_t> g_StreamInstance{1};

int64_t TakeNumber(std::atomic<int64_t>& counter)
{
    // The counter holds the next free number and the old value is handed out, so the first call
    // gives 1 and leaves 2.
    return counter.fetch_add(1);
}

// A number in use from elsewhere (a loaded project, an opened path): later ones lie above it.
void RaisePast(std::atomic<int64_t>& counter, int64_t used)
{
    // With the counter at 5, a used 9 raises it to 10 and a used 3 changes nothing. When another
    // thread gets in between, the exchange reloads now and the test is made again. INT64_MAX is
    // left out because used + 1 would overflow.
    int64_t now = counter.load();
    while (used >= now && used < INT64_MAX && !counter.compare_exchange_weak(now, used + 1)) {
    }
}

constexpr int32_t kMinSide = 8;
constexpr int32_t kMaxSide = 2048;
// The size of the value array in tGENVALUES. Evaluate cuts a plug-in's parameter count to it, so
// parameters past the 16th are not passed on when a frame is drawn.
constexpr DWORD kMaxValues = 16;
constexpr int32_t kKept = 8;                 // frames whose values are kept for the render threads
// 28 bytes of fields and a name of 260 two-byte characters: 28 + 520 = 548.
constexpr uint32_t kReaderRecord = 548;
// The change counter is the last field, at offset 172 with 4 bytes, which makes 176.
constexpr uint32_t kStreamRecord = 176;
constexpr uint32_t kStreamVersion = 2;
// The largest record LoadSettings accepts, and the size of its stack buffers. A stored record
// longer than today's is read whole and its extra bytes are ignored.
constexpr uint32_t kMaxRecord = 4096;

// Generators whose frames are only right at their full size (the text generator and an older
// one): they refuse preview scaling.
const GUID kFullSizeOnly[] = {
    {0x60614701, 0x04FF, 0x41A7, {0x9E, 0xE4, 0x40, 0x19, 0x16, 0x3D, 0x62, 0x24}},
    {0xB95592D6, 0x8A2E, 0x11D2, {0x95, 0xF4, 0x00, 0xC0, 0x4F, 0x8E, 0xDC, 0x2D}},
};

bool FullSizeOnly(const tNKLIST* chain)
{
    // Only the first cache is looked at, since a generator chain holds one. The result is kept in
    // m_fullSizeOnly and has to be taken again whenever the chain changes.
    const tNKVIDEOFILTERCACHE* c = NkVideoPlugin_GetCache(chain, 0);
    for (const GUID& id : kFullSizeOnly)
        if (c && IsEqualGUID(c->ident, id))
            return true;
    return false;
}

int32_t ClampSide(int32_t v)
{
    // 5 becomes 8, 3000 becomes 2048 and 720 stays.
    return v < kMinSide ? kMinSide : v > kMaxSide ? kMaxSide : v;
}

void Put32(uint8_t* p, uint32_t v)
{
    // Copied bytewise, because a record is a byte array and its offsets promise no alignment. The
    // value keeps the machine's byte order.
    memcpy(p, &v, 4);
}

uint32_t Get32(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

uint32_t Fold(uint32_t key, const void* bytes, size_t size)
{
    // An FNV-1a pass that continues from the key given, so calls can be chained over several
    // fields. Their order matters: the same fields folded in another order give another key.
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < size; ++i)
        key = (key ^ p[i]) * 16777619u;
    return key;
}

HRESULT ReadExact(IStream* stream, void* out, ULONG size)
{
    ULONG got = 0;
    // A stream may report success and still deliver fewer bytes than asked. That counts as damaged
    // data here, so callers need to test only one result.
    const HRESULT hr = stream->Read(out, size, &got);
    return FAILED(hr) ? hr : got == size ? S_OK : NK_E_BADDATA;
}

// The values one frame is drawn with, and the plug-in that draws them (one reference).
struct tGENVALUES {
    // -1 marks an empty entry. Kept also asks for a plug-in, so an empty entry does not match any
    // frame.
    int64_t frame = -1;
    DWORD count = 0;
    float values[kMaxValues] = {};
    // A plain pointer with one counted reference. Assigning the struct does not count, so copies
    // go through CopyValues and the end of each copy through Clear.
    INkVideoGenerate* plugin = nullptr;
};

void Clear(tGENVALUES* v)
{
    if (v->plugin)
        v->plugin->Release();
    *v = tGENVALUES{};
}

void CopyValues(tGENVALUES* to, const tGENVALUES& from)
{
    // The assignment below copies the bare pointer. This extra reference is what lets both entries
    // be cleared later, each releasing its own.
    if (from.plugin)
        from.plugin->AddRef();
    // Releases the plug-in that to held before, which the assignment would otherwise overwrite and
    // leak.
    Clear(to);
    *to = from;
}

// Reference counted and seen through two interfaces: one for the editing code, one for the reader
// that draws frames. m_lock guards the size, length, numbers and kept values for single reads and
// writes; it does not cover walking the keyframes, for which the project has to be readable.
class CMediaGenerator final : public INkMediaGenerator, public INkGeneratedFrames {
public:
    CMediaGenerator(tMEDIA* media, tPROJECT* project, int32_t width, int32_t height, double rate, int64_t instance)
        : m_media(media), m_project(project), m_width(width), m_height(height), m_rate(rate)
    {
        InitializeCriticalSection(&m_lock);
        // A number given with the path is kept and the counter is moved above it: instance 7 stays
        // 7 and later media start at 8 or higher. With 0 or less the next free number is drawn.
        if (instance > 0)
            RaisePast(g_MediaInstance, instance);
        m_mediaInstance = instance > 0 ? instance : TakeNumber(g_MediaInstance);
        // Always a new number at first. SetStreamInstance or LoadSettings replaces it when the
        // generator continues an existing stream.
        m_streamInstance = TakeNumber(g_StreamInstance);
    }
    ~CMediaGenerator()
    {
        // Each kept entry holds a reference to its plug-in besides the one in the chain, so
        // clearing the array is needed to let the plug-ins go.
        for (tGENVALUES& v : m_kept)
            Clear(&v);
        Clear(&m_last);
        NkVideoPlugin_DestroyCacheList(m_chain);
        DeleteCriticalSection(&m_lock);
    }

    // The generator plug-in of the class, with its one keyframe at 0 and its host context.
    NKRESULT Init(const GUID& clsid)
    {
        // The chain stays local until the plug-in is in it. After a failure m_chain is still null
        // and the destructor has no half-made list to deal with.
        tNKLIST* chain = nullptr;
        tNKVIDEOFILTERCACHE* cache = MakeCache(clsid, &chain);
        if (!cache)
            return NK_E_PLUGINMISSING;
        m_chain = chain;
        m_fullSizeOnly = FullSizeOnly(chain);
        return NK_S_OK;
    }

    // MediaGen_CreateReader stores this address and the one below in the media record. They point
    // into this object and are valid only as long as it lives.
    int32_t* ChangeCounter() { return &m_changes; }
    tNKLIST** ChainSlot() { return &m_chain; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        // The object has two IUnknown bases. IUnknown is answered through the same one each time,
        // because COM compares those pointers to tell whether two interfaces belong to one object.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_INkMediaGenerator))
            *out = static_cast<INkMediaGenerator*>(this);
        else if (IsEqualIID(iid, IID_INkGeneratedFrames))
            *out = static_cast<INkGeneratedFrames*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(m_refs.AddRef()); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local, since no member may be read after the delete.
        const LONG n = m_refs.Release();
        if (n == 0)
            delete this;
        return static_cast<ULONG>(n);
    }

    // INkGeneratedFrames
    HRESULT STDMETHODCALLTYPE GetFrameFormat(int32_t* width, int32_t* height, double* rate, int64_t* length) override
    {
        // Each pointer may be null. The values asked for in one call are read under one lock, so a
        // size and length obtained together also belong together.
        EnterCriticalSection(&m_lock);
        if (width)
            *width = m_width;
        if (height)
            *height = m_height;
        if (rate)
            *rate = m_rate;
        if (length)
            *length = m_length;
        LeaveCriticalSection(&m_lock);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RenderFrame(int64_t frame, void* pixels, int32_t width, int32_t height) override
    {
        tGENVALUES v;
        // A thread that may read the project takes the values fresh from the keyframes. Any other
        // thread must not touch the chain and gets what GetFrameKey stored for the frame.
        if (Project_HoldsLock(m_project, 0))
            Evaluate(frame, &v);
        else
            Kept(frame, &v);
        HRESULT hr = E_FAIL;
        // m_lock is not held while the plug-in draws, so a slow frame does not block the other
        // methods. The reference in v keeps the plug-in alive even if the chain is replaced
        // meanwhile. Without a plug-in the result stays E_FAIL.
        if (v.plugin)
            hr = v.plugin->GenerateFrame(v.values, v.count, pixels, width, height, Progress(frame));
        Clear(&v);
        return hr;
    }

    // S_FALSE means full size only. Both answers are success codes, so callers have to compare
    // with S_OK; SUCCEEDED cannot tell them apart.
    HRESULT STDMETHODCALLTYPE CanScale() override
    {
        EnterCriticalSection(&m_lock);
        const bool full = m_fullSizeOnly;
        LeaveCriticalSection(&m_lock);
        return full ? S_FALSE : S_OK;
    }

    // INkMediaGenerator
    HRESULT STDMETHODCALLTYPE GetPlugInList(tNKLIST*** slot) override
    {
        // Gives the address of the member, not the list, so the caller sees a later replacement as
        // well. The list still belongs to the generator.
        if (!slot)
            return E_POINTER;
        *slot = &m_chain;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetLength(int64_t* length) override
    {
        if (!length)
            return E_POINTER;
        GetFrameFormat(nullptr, nullptr, nullptr, length);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetLength(int64_t length) override
    {
        if (length <= 0)
            return E_INVALIDARG;
        EnterCriticalSection(&m_lock);
        // Comparing and storing happen under one lock. S_FALSE tells the caller that nothing
        // changed, and the change counter then stays as it is, so frames drawn earlier keep their
        // keys.
        const bool same = length == m_length;
        m_length = length;
        LeaveCriticalSection(&m_lock);
        if (same)
            return S_FALSE;
        Refresh();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFrameSize(int32_t* width, int32_t* height) override
    {
        GetFrameFormat(width, height, nullptr, nullptr);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetFrameSize(int32_t width, int32_t height) override
    {
        // Clamped before the comparison: asking for 5000 by 5000 when the size is already 2048 by
        // 2048 counts as no change and gives S_FALSE.
        width = ClampSide(width);
        height = ClampSide(height);
        EnterCriticalSection(&m_lock);
        const bool same = width == m_width && height == m_height;
        m_width = width;
        m_height = height;
        LeaveCriticalSection(&m_lock);
        if (same)
            return S_FALSE;
        Refresh();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetName(wchar_t* name, DWORD capacity) override
    {
        if (!name || !capacity)
            return E_POINTER;
        // Emptied before anything can fail, so the buffer holds a valid string on failure too.
        // SaveSettings depends on this, as it ignores the result.
        name[0] = 0;
        tNKVIDEOFILTERCACHE* c = NkVideoPlugin_GetCache(m_chain, 0);
        tNKPLUGINNODE node;
        if (!c || m_chain->nCount != 1 || NkPlugIn_FindNode(NKPLUGINLIST_VIDEO, &c->ident, &node) != 0)
            return E_UNEXPECTED;
        wcsncpy(name, node.szName, capacity - 1);
        // wcsncpy writes no terminator when the name fills the buffer, so the last character is
        // set in any case.
        name[capacity - 1] = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFrameKey(int64_t frame, uint32_t* key) override
    {
        if (!key)
            return E_POINTER;
        // The keyframes are read before m_lock is taken, into a local entry. Only folding the
        // members and storing the entry need the lock.
        tGENVALUES v;
        Evaluate(frame, &v);
        const tNKVIDEOFILTERCACHE* c = NkVideoPlugin_GetCache(m_chain, 0);
        if (!v.plugin || !c) {
            Clear(&v);
            return E_UNEXPECTED;
        }
        uint32_t k = 2166136261u;
        k = Fold(k, &c->ident, sizeof(c->ident));
        // Only the values in use are folded. count is at most kMaxValues, so this stays within the
        // array.
        k = Fold(k, v.values, v.count * sizeof(float));
        // A state beside the values (a text generator's words) changes the plug-in's change count.
        k = Fold(k, &c->nChangeCount, sizeof(c->nChangeCount));
        EnterCriticalSection(&m_lock);
        // The counter makes the key change after Refresh, a new length, a new size or another
        // plug-in, even where the values at this frame are the same.
        k = Fold(k, &m_changes, sizeof(m_changes));
        k = Fold(k, &m_length, sizeof(m_length));
        k = Fold(k, &m_width, sizeof(m_width));
        k = Fold(k, &m_height, sizeof(m_height));
        // The render thread draws this frame from what was read here.
        tGENVALUES& slot = m_kept[m_next];
        // The entries form a ring: after index 7 comes (7 + 1) % 8 = 0, so the ninth key
        // overwrites the first.
        m_next = (m_next + 1) % kKept;
        CopyValues(&slot, v);
        // Kept a second time as the fallback for a frame whose entry in the ring has already been
        // overwritten.
        CopyValues(&m_last, v);
        LeaveCriticalSection(&m_lock);
        Clear(&v);
        *key = k;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Refresh() override
    {
        EnterCriticalSection(&m_lock);
        // Starts again at 1 because adding to INT32_MAX would overflow. 0 is left out, which
        // matters since LoadSettings takes a stored 0 as no count at all.
        m_changes = m_changes == INT32_MAX ? 1 : m_changes + 1;
        LeaveCriticalSection(&m_lock);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SaveSettings(IStream* stream) override;
    HRESULT STDMETHODCALLTYPE LoadSettings(IStream* stream, DWORD limit) override;
    HRESULT STDMETHODCALLTYPE GetInstanceNumbers(int64_t* media, int64_t* stream) override
    {
        EnterCriticalSection(&m_lock);
        if (media)
            *media = m_mediaInstance;
        if (stream)
            *stream = m_streamInstance;
        LeaveCriticalSection(&m_lock);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetStreamInstance(int64_t number) override
    {
        if (number <= 0)
            return E_INVALIDARG;
        // The run's counter goes above the number first, so a generator made later cannot draw the
        // one set here.
        RaisePast(g_StreamInstance, number);
        EnterCriticalSection(&m_lock);
        m_streamInstance = number;
        LeaveCriticalSection(&m_lock);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReplacePlugInList(tNKLIST* list, tNKLIST** old) override;

private:
    // Makes a list with the one plug-in in it and hands it over in chain. On failure the result
    // and the list are both null, so the caller has nothing to clean up.
    tNKVIDEOFILTERCACHE* MakeCache(const GUID& clsid, tNKLIST** chain)
    {
        if (NK_FAILED(NkVideoPlugin_CreateCacheList(chain)))
            return nullptr;
        tNKVIDEOFILTERCACHE* cache = VideoFx_InsertPlugIn(chain, clsid, -1, -1);
        // The class id can name a video plug-in of another kind. That one is refused, and the list
        // is destroyed together with it.
        if (!cache || cache->nKind != NKVPKIND_GENERATOR) {
            NkVideoPlugin_DestroyCacheList(*chain);
            *chain = nullptr;
            return nullptr;
        }
        VideoFx_SetHostContext(cache, m_media, VFXCHAIN_GENERATOR);
        return cache;
    }

    double Progress(int64_t frame)
    {
        int32_t w, h;
        double rate;
        int64_t length;
        GetFrameFormat(&w, &h, &rate, &length);
        // 10 s at 25 frames a second are 1 + 100000000 * 25 / 1e7 = 251 frames. Frame 0 then gives
        // 0.0, frame 125 gives 0.5 and frame 250 gives 1.0.
        const int64_t count = 1 + static_cast<int64_t>(static_cast<double>(length) * rate / 1e7);
        // A single frame would make the divisor 0, so its progress is 0.0.
        return count < 2 ? 0.0 : static_cast<double>(frame) / static_cast<double>(count - 1);
    }

    // The values at the frame's time read from the keyframes (the project is readable here).
    void Evaluate(int64_t frame, tGENVALUES* v)
    {
        // Lets go of what v held. A v without a plug-in afterwards is the only sign of failure,
        // and both callers test for it.
        Clear(v);
        v->frame = frame;
        tNKVIDEOFILTERCACHE* c = NkVideoPlugin_GetCache(m_chain, 0);
        // The query brings the reference that v then owns and that Clear releases.
        if (!c || !c->pPlugin || FAILED(c->pPlugin->QueryInterface(IID_INkVideoGenerate, reinterpret_cast<void**>(&v->plugin))))
            return;
        INkVideoPlugIn* plugin = reinterpret_cast<INkVideoPlugIn*>(c->pPlugin);
        DWORD count = 0;
        plugin->GetParamCount(&count);
        v->count = count > kMaxValues ? kMaxValues : count;
        // Frame number to time in units of 100 ns: frame 50 at 25 frames a second is 2 s, or
        // 20000000. A rate of 0 or less would not give a usable quotient, so time 0 is taken.
        const int64_t time = m_rate > 0 ? static_cast<int64_t>(llround(static_cast<double>(frame) / m_rate * 1e7)) : 0;
        // A negative result means the keyframes gave no value for this parameter. The plug-in's
        // current setting is used for it instead.
        for (DWORD i = 0; i < v->count; ++i)
            if (NkVideoKeyframe_GetParamAt(c, i, time, &v->values[i]) < 0)
                plugin->GetParamValue(i, &v->values[i]);
    }

    // What the last key of the frame kept, else the newest values kept.
    void Kept(int64_t frame, tGENVALUES* v)
    {
        EnterCriticalSection(&m_lock);
        // m_last is the answer unless an entry matches. Before the first frame key it is empty,
        // and RenderFrame then fails with E_FAIL instead of drawing.
        const tGENVALUES* found = &m_last;
        for (const tGENVALUES& k : m_kept)
            if (k.plugin && k.frame == frame)
                found = &k;
        // Copied while the lock is held, so the caller has its own plug-in reference before
        // another thread can overwrite the entry.
        CopyValues(v, *found);
        LeaveCriticalSection(&m_lock);
    }

    CNkRefCount m_refs;
    CRITICAL_SECTION m_lock;
    tMEDIA* m_media;
    tPROJECT* m_project;
    // Owned by the generator: destroyed in the destructor, or given up when LoadSettings or
    // ReplacePlugInList puts another list in its place.
    tNKLIST* m_chain = nullptr;
    int32_t m_width;
    int32_t m_height;
    double m_rate;
    int64_t m_length = 100000000;   // 10 s
    // Part of each frame key and stored with the settings. It starts at 1 and stays above 0.
    int32_t m_changes = 1;
    bool m_fullSizeOnly = false;
    int64_t m_mediaInstance = 0;
    int64_t m_streamInstance = 0;
    tGENVALUES m_kept[kKept];
    int32_t m_next = 0;
    tGENVALUES m_last;
};

// The reader record (length and name), the stream record (frame sizes, frame count, change
// counter), then the count of plug-ins and each plug-in in its stream form.
HRESULT CMediaGenerator::SaveSettings(IStream* stream)
{
    if (!stream)
        return E_POINTER;
    int32_t w, h;
    double rate;
    int64_t length;
    // Length, size and rate are taken in one locked read, so both records describe the same state.
    GetFrameFormat(&w, &h, &rate, &length);
    uint8_t reader[kReaderRecord] = {};
    // Each record starts with its own size. LoadSettings reads that first and thereby gets past a
    // record longer than the one written here.
    Put32(reader, kReaderRecord);
    memcpy(reader + 8, &length, 8);
    int64_t mediaNumber = 0, streamNumber = 0;
    GetInstanceNumbers(&mediaNumber, &streamNumber);
    memcpy(reader + 16, &mediaNumber, 8);
    Put32(reader + 24, 1);
    wchar_t name[260] = L"";
    GetName(name, 260);
    memcpy(reader + 28, name, sizeof(name));
    uint8_t record[kStreamRecord] = {};
    Put32(record, kStreamRecord);
    Put32(record + 8, kStreamVersion);
    // The size is written twice, at offsets 12 and 16 and again at 20 and 24. LoadSettings takes
    // the second pair.
    for (int i = 0; i < 2; ++i) {
        Put32(record + 12 + 8 * i, static_cast<uint32_t>(w));
        Put32(record + 16 + 8 * i, static_cast<uint32_t>(h));
    }
    memcpy(record + 28, &rate, 8);   // the frame rate heads each format record
    memcpy(record + 92, &rate, 8);
    // The same count as in Progress and MediaGen_SyncStream. The formula has to stay alike in all
    // of them, or the stored count and the stream's would differ.
    const int64_t frames = 1 + static_cast<int64_t>(static_cast<double>(length) * rate / 1e7);
    memcpy(record + 156, &frames, 8);
    memcpy(record + 164, &streamNumber, 8);
    Put32(record + 172, static_cast<uint32_t>(m_changes));
    HRESULT hr = stream->Write(reader, sizeof(reader), nullptr);
    if (SUCCEEDED(hr))
        hr = stream->Write(record, sizeof(record), nullptr);
    const uint32_t count = m_chain ? static_cast<uint32_t>(m_chain->nCount) : 0;
    uint8_t n[4];
    Put32(n, count);
    if (SUCCEEDED(hr))
        hr = stream->Write(n, 4, nullptr);
    // The first failed write ends the loop and its result is returned. The stream may then hold
    // part of the settings.
    for (uint32_t i = 0; i < count && SUCCEEDED(hr); ++i)
        hr = NkVideoFilterCache_Persist(NkVideoPlugin_GetCache(m_chain, static_cast<int32_t>(i)), stream);
    return hr;
}

// Everything is read and checked before anything changes: a damaged record, a plug-in that
// cannot be made or is not a generator, a length of 0 or less refuse the settings, and the
// generator keeps what it had. 0x8004E084 when the records could be read (the stream is then
// past the settings) but not used; another failure when a record's size cannot be.
HRESULT CMediaGenerator::LoadSettings(IStream* stream, DWORD limit)
{
    if (!stream)
        return E_POINTER;
    uint8_t head[8];
    // limit is the number of bytes the settings may take up. It is lowered after each part, so a
    // false size cannot lead the reading into whatever follows in the stream.
    if (limit < 8 || FAILED(ReadExact(stream, head, 8)))
        return NK_E_BADDATA;
    const uint32_t readerSize = Get32(head);
    // 28 bytes cover the length at 8 and the media number at 16. The upper bound keeps the next
    // read inside the buffer.
    if (readerSize < 28 || readerSize > kMaxRecord || readerSize > limit)
        return NK_E_BADDATA;
    uint8_t reader[kMaxRecord];
    // The first 8 bytes are already in head. The buffer's own first 8 stay unset and are not read.
    if (FAILED(ReadExact(stream, reader + 8, readerSize - 8)))
        return NK_E_BADDATA;
    limit -= readerSize;
    int64_t length;
    memcpy(&length, reader + 8, 8);
    int64_t mediaNumber = 0;
    if (readerSize >= 24)
        memcpy(&mediaNumber, reader + 16, 8);
    if (limit < 8 || FAILED(ReadExact(stream, head, 8)))
        return NK_E_BADDATA;
    const uint32_t recordSize = Get32(head);
    // At least the full 176 bytes, so the reads at 164 and 172 below lie within what was filled.
    if (recordSize < kStreamRecord || recordSize > kMaxRecord || recordSize > limit)
        return NK_E_BADDATA;
    uint8_t record[kMaxRecord];
    memcpy(record, head, 8);
    if (FAILED(ReadExact(stream, record + 8, recordSize - 8)))
        return NK_E_BADDATA;
    limit -= recordSize;
    int64_t streamNumber = 0;
    memcpy(&streamNumber, record + 164, 8);
    // The stored settings come back with their own count of changes: what is drawn from them is
    // what was drawn when they were stored (an undo gives the same frames back).
    const uint32_t storedChanges = Get32(record + 172);
    // Numbers in use by the project's media: the next new ones lie above them.
    if (mediaNumber > 0)
        RaisePast(g_MediaInstance, mediaNumber);
    // The counters move even if the settings are refused further down. A media whose generator is
    // missing thus keeps its numbers reserved for as long as the program runs.
    if (streamNumber > 0)
        RaisePast(g_StreamInstance, streamNumber);
    // Sizes out of range are corrected, not refused: a stored 0xFFFFFFFF reads as -1 and becomes
    // 8. The rate is not taken from the record, so m_rate stays.
    const int32_t width = ClampSide(static_cast<int32_t>(Get32(record + 20)));
    const int32_t height = ClampSide(static_cast<int32_t>(Get32(record + 24)));
    uint8_t n[4];
    if (limit < 4 || FAILED(ReadExact(stream, n, 4)))
        return NK_E_BADDATA;
    limit -= 4;
    // One generator, which takes more than its 16-byte class id.
    if (Get32(n) != 1 || limit < 16)
        return NK_E_BADDATA;
    const uint32_t count = 1;
    int32_t rows = 0;
    const tNKGUIDMAP* map = VideoFx_GuidMap(&rows);
    tNKLIST* chain = nullptr;
    if (NK_FAILED(NkVideoPlugin_CreateCacheList(&chain)))
        return E_OUTOFMEMORY;
    HRESULT result = S_OK;
    for (uint32_t i = 0; i < count; ++i) {
        ULARGE_INTEGER before = {}, after = {};
        LARGE_INTEGER zero = {};
        // The create call does not say how much it read. A seek by 0 gives the position without
        // moving, and the difference of the two positions is the size of the plug-in's data.
        stream->Seek(zero, STREAM_SEEK_CUR, &before);
        tNKVIDEOFILTERCACHE* cache = nullptr;
        const int32_t hr = NkVideoFilterCache_Create(stream, limit, map, rows, &cache);
        stream->Seek(zero, STREAM_SEEK_CUR, &after);
        const uint64_t used = after.QuadPart - before.QuadPart;
        // Without a cache the data could not be read, so the end of the settings is unknown. A
        // cache without a usable plug-in is the milder case below: its data was read past.
        if (!cache) {
            NkVideoPlugin_DestroyCacheList(chain);
            return NK_E_BADDATA;
        }
        // Stops at 0, because limit is unsigned and would wrap to a huge value if more was used
        // than allowed.
        limit = used < limit ? static_cast<DWORD>(limit - used) : 0;
        if (NK_FAILED(hr) || !cache->pPlugin || cache->nKind != NKVPKIND_GENERATOR)
            result = NK_E_PLUGINMISSING;
        // An unusable cache goes into the list as well, so destroying the list frees it. Only one
        // that could not be inserted is deleted on its own.
        if (NK_FAILED(NkList_InsertList(chain, -1, &cache, 1))) {
            NkVideoFilterCache_Delete(cache);
            result = E_OUTOFMEMORY;
        }
    }
    // The length was known long before but is judged only here, after the stream has moved past
    // the plug-in. The caller can then go on reading behind settings that were refused.
    if (FAILED(result) || length <= 0) {
        NkVideoPlugin_DestroyCacheList(chain);
        return FAILED(result) ? result : NK_E_PLUGINMISSING;
    }
    VideoFx_SetHostContext(NkVideoPlugin_GetCache(chain, 0), m_media, VFXCHAIN_GENERATOR);
    tNKLIST* old = m_chain;
    EnterCriticalSection(&m_lock);
    m_chain = chain;
    m_fullSizeOnly = FullSizeOnly(chain);
    m_width = width;
    m_height = height;
    m_length = length;
    // A stored number of 0 or less leaves the one this generator drew when it was made.
    if (mediaNumber > 0)
        m_mediaInstance = mediaNumber;
    if (streamNumber > 0)
        m_streamInstance = streamNumber;
    // A stored 12 makes the counter 12 again. A stored 0 or a value above INT32_MAX cannot be
    // used, and the counter moves on by one so that the keys still change.
    if (storedChanges > 0 && storedChanges <= INT32_MAX)
        m_changes = static_cast<int32_t>(storedChanges);
    else
        m_changes = m_changes == INT32_MAX ? 1 : m_changes + 1;
    // Frames kept for the render threads belong to the plug-in that goes.
    for (tGENVALUES& v : m_kept)
        Clear(&v);
    Clear(&m_last);
    LeaveCriticalSection(&m_lock);
    // Destroyed only after the new chain is in place and the lock is left, so m_chain does not
    // point to a destroyed list at any time.
    NkVideoPlugin_DestroyCacheList(old);
    return S_OK;
}

HRESULT CMediaGenerator::ReplacePlugInList(tNKLIST* list, tNKLIST** old)
{
    tNKVIDEOFILTERCACHE* c = list ? NkVideoPlugin_GetCache(list, 0) : nullptr;
    // A null list takes the chain out, which makes sense only if the caller receives it through
    // old.
    if (!list && !old)
        return E_POINTER;
    // After a refusal the list still belongs to the caller; after S_OK it belongs to the
    // generator. Nothing has been changed up to this point.
    if (list && (list->nCount != 1 || !c || !c->pPlugin || c->nKind != NKVPKIND_GENERATOR))
        return E_INVALIDARG;
    if (c)
        VideoFx_SetHostContext(c, m_media, VFXCHAIN_GENERATOR);
    EnterCriticalSection(&m_lock);
    tNKLIST* previous = m_chain;
    m_chain = list;
    m_fullSizeOnly = FullSizeOnly(list);
    m_changes = m_changes == INT32_MAX ? 1 : m_changes + 1;
    // Frames kept for the render threads hold their own plug-in reference; new frames use the new one.
    Clear(&m_last);
    for (tGENVALUES& v : m_kept)
        Clear(&v);
    LeaveCriticalSection(&m_lock);
    // With old given, the previous chain passes to the caller, who can put it back or destroy it.
    // Otherwise it ends here.
    if (old)
        *old = previous;
    else
        NkVideoPlugin_DestroyCacheList(previous);
    return S_OK;
}

tMEDIAGENHOOKS g_Hooks = {};

void ReleaseEditorTargets()
{
    if (g_Hooks.pfnReleaseEditorTargets)
        g_Hooks.pfnReleaseEditorTargets();
}

// A media is returned only together with its control, and the caller has to release that control.
// With null there is nothing to release.
tMEDIA* MediaOfStream(tMEDIASTREAM* stream, INkMediaGenerator** control)
{
    tMEDIA* m = stream ? stream->pMedia : nullptr;
    return m && NK_SUCCEEDED(MediaGen_GetControl(m, control)) ? m : nullptr;
}

// The video events of the project with a take on the media: active only, or every take.
template <class F>
void ForEachVideoTake(tPROJECT* project, tMEDIA* media, bool activeOnly, F visit)
{
    for (int32_t t = 0; project && project->pTracks && t < project->pTracks->nCount; ++t) {
        tTRACK* track = static_cast<tTRACK**>(project->pTracks->pItems)[t];
        // Tracks of other types get a null list, so the loop below passes over them.
        tNKLIST* events = track && track->nType == TRACKTYPE_VIDEO ? track->pEvents : nullptr;
        for (int32_t i = 0; events && i < events->nCount; ++i) {
            tEVENT* e = static_cast<tEVENT**>(events->pItems)[i];
            if (!e)
                continue;
            // An event without a take list can still have an active take, so it is handled this
            // way even when every take was asked for.
            if (activeOnly || !e->pTakes) {
                if (e->pActiveTake && e->pActiveTake->pMedia == media)
                    visit(e, e->pActiveTake);
                continue;
            }
            // An event with two takes on the media is visited twice. Visitors that must act once
            // per event have to keep track of that themselves.
            for (int32_t k = 0; k < e->pTakes->nCount; ++k) {
                tTAKE* take = static_cast<tTAKE**>(e->pTakes->pItems)[k];
                if (take && take->pMedia == media)
                    visit(e, take);
            }
        }
    }
}

} // namespace

void MediaGen_SetHooks(const tMEDIAGENHOOKS* hooks)
{
    // The table is copied, so the caller's need not stay alive. Null removes the hooks, and each
    // call then does nothing.
    g_Hooks = hooks ? *hooks : tMEDIAGENHOOKS{};
}

NKRESULT MediaGen_NextInstanceId(const wchar_t* name, int32_t capacity, wchar_t* out, int64_t* number, int take)
{
    if (out && capacity > 0) {
        out[0] = 0;
        if (name)
            wcsncpy(out, name, static_cast<size_t>(capacity - 1));
        out[capacity - 1] = 0;
    }
    // Without take this is only a look at the next number: a second call gives the same one, and
    // another thread may draw it in between.
    const int64_t n = take ? TakeNumber(g_MediaInstance) : g_MediaInstance.load();
    if (number)
        *number = n;
    return NK_S_FALSE;
}

NKRESULT MediaGen_CreateMedia(tPROJECT* project, const wchar_t* clsid, int64_t length, tMEDIA** out)
{
    if (out)
        *out = nullptr;
    // The length test is what makes the wcscpy into szPayload below fit, terminator included.
    if (!project || !clsid || !clsid[0] || !out || wcslen(clsid) >= METADESC_PAYLOAD_CHARS)
        return NK_E_INVALIDARG;
    CProjectLock lock(project, 1);
    tMETADESC desc = {};
    desc.nKind = METAKIND_GENERATOR;
    wcscpy(desc.szPayload, clsid);
    // The number becomes part of the path. Two media of the same generator class thus have
    // different paths, and the pool does not take the second for the first.
    MediaGen_NextInstanceId(nullptr, 0, nullptr, &desc.nId, 1);
    desc.gen.nIndex = -1;
    wchar_t path[MEDIA_PATH_CHARS];
    if (MetaPath_Format(&desc, MEDIA_PATH_CHARS, path) != NK_S_OK)
        return NK_E_INVALIDARG;
    tMEDIA* media = nullptr;
    NKRESULT hr = MediaPool_FindOrOpen(&project->mediaPool, path, &media, 0, nullptr);
    if (NK_FAILED(hr))
        return hr;
    INkMediaGenerator* control = nullptr;
    // A media that has no generator control is still returned. It just keeps the length it was
    // opened with.
    if (NK_SUCCEEDED(MediaGen_GetControl(media, &control))) {
        // A length of 0 or less means no wish, and the generator stays at its 10 s.
        if (length > 0)
            control->SetLength(length);
        control->Release();
        MediaGen_SyncStream(media);
    }
    media->dwFlags |= MEDIAF_CONTENTCHANGED | MEDIAF_CHANGED;
    *out = media;
    return hr;
}

NKRESULT MediaGen_SetFrameSize(tPROJECT* project, tMEDIASTREAM* stream, int32_t width, int32_t height)
{
    INkMediaGenerator* control = nullptr;
    tMEDIA* m = MediaOfStream(stream, &control);
    if (!m)
        return NK_E_INVALIDARG;
    CProjectLock lock(project, 1);
    const HRESULT hr = control->SetFrameSize(width, height);
    int32_t w = 0, h = 0;
    // Read back because the control clamps: 4000 wide was asked for, 2048 is in use, and the
    // events have to be scaled to the latter.
    control->GetFrameSize(&w, &h);
    control->Release();
    // An unchanged size ends here with NK_S_FALSE, before any stream, editor or event is touched.
    if (hr != S_OK)
        return FAILED(hr) ? NK_E_INVALIDARG : NK_S_FALSE;
    MediaGen_SyncStream(m);
    // The stream's description is no longer the one its reader first gave: the stored one counts.
    stream->dwFlags &= ~STREAMF_FULLDESC;
    ReleaseEditorTargets();
    // Motion and pan/crop of the events that show it follow the new frame; their images go into
    // the open step, so that undo gives their keys back with the old size.
    const SIZE size = {w, h};
    const double aspect = stream->video.desc.dPixelAspect;
    ForEachVideoTake(project, m, true, [&](tEVENT* e, tTAKE*) {
        tVIDEOEVENTPROPS* v = e->props.pVideo;
        if (!v || (!v->pMotion && !v->pPanCrop))
            return;
        // The event is saved before its keys are rescaled. Saved afterwards, the undo step would
        // hold the new keys.
        EditTx_SaveEvent(project, e, UNDOSAVE_EVENT, 0);
        EventMotion_RescaleToFrameSize(static_cast<tEVENTMOTION*>(v->pMotion), w, h, aspect);
        PanCrop_RescaleToMediaSize(static_cast<tPANCROP*>(v->pPanCrop), &size, aspect);
        Event_BumpChangeCount(e);
    });
    Model_OrChanges(project, PRJCHG_EVENT);
    return NK_S_OK;
}

NKRESULT MediaGen_SetLength(tPROJECT* project, tMEDIASTREAM* stream, int64_t length)
{
    INkMediaGenerator* control = nullptr;
    tMEDIA* m = MediaOfStream(stream, &control);
    if (!m)
        return NK_E_INVALIDARG;
    int64_t had = 0;
    control->GetLength(&had);
    // Tested before the lock and the undo record, so a call that changes nothing leaves no undo
    // step behind.
    if (length <= 0 || length == had) {
        control->Release();
        return length <= 0 ? NK_E_INVALIDARG : NK_S_FALSE;
    }
    CProjectLock lock(project, 1);
    // Saved while the media still has its old length, which is what undo has to give back.
    EditTx_SaveMedia(project, UNDOSAVE_MEDIA, m);
    const HRESULT hr = control->SetLength(length);
    control->Release();
    if (hr == S_OK) {
        MediaGen_SyncStream(m);
        // Every take on it covers the new length (as far as its offset leaves room).
        std::vector<tEVENT*> saved;
        ForEachVideoTake(project, m, false, [&](tEVENT* e, tTAKE* take) {
            // An event is saved once, at its first take. A second save would record it with that
            // take already changed.
            if (std::find(saved.begin(), saved.end(), e) == saved.end()) {
                EditTx_SaveEvent(project, e, UNDOSAVE_EVENT, 0);
                saved.push_back(e);
            }
            // A fresh copy for each take, because it is passed by address and a value altered for
            // one take must not carry over to the next.
            int64_t wanted = length;
            Event_SetTakeRange(e, take, nullptr, &wanted);
        });
    }
    m->dwFlags |= MEDIAF_CONTENTCHANGED | MEDIAF_CHANGED;
    App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL);
    ReleaseEditorTargets();
    return hr == S_OK ? NK_S_OK : FAILED(hr) ? NK_E_INVALIDARG : NK_S_FALSE;
}

NKRESULT MediaGen_ReplaceGenerator(tPROJECT* project, tMEDIA* media, tNKLIST* list, int asNew, tMEDIA** out)
{
    if (out)
        *out = nullptr;
    INkMediaGenerator* control = nullptr;
    if (!project || !media || !list || (asNew && !out) || NK_FAILED(MediaGen_GetControl(media, &control)))
        return NK_E_INVALIDARG;
    tNKLIST** own = nullptr;
    control->GetPlugInList(&own);
    tNKVIDEOFILTERCACHE* c = NkVideoPlugin_GetCache(list, 0);
    // The generator's own list is refused too: installing it again would destroy the previous
    // chain, which is the same list.
    if (list->nCount != 1 || !c || !c->pPlugin || c->nKind != NKVPKIND_GENERATOR || (own && *own == list)) {
        control->Release();
        return NK_E_INVALIDARG;
    }
    CProjectLock lock(project, 1);
    if (!asNew) {
        // With no place given for the old list, the control destroys it. From here on the new list
        // belongs to the control.
        const HRESULT hr = control->ReplacePlugInList(list, nullptr);
        control->Release();
        if (FAILED(hr))
            return NK_E_INVALIDARG;
        media->dwFlags |= MEDIAF_CONTENTCHANGED | MEDIAF_CHANGED;
        App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL);
        return NK_S_OK;
    }
    int64_t length = 0, number = 0;
    int32_t width = 0, height = 0;
    // The old generator's values are read first, while its control is still held, and are given to
    // the new one further down.
    control->GetLength(&length);
    control->GetFrameSize(&width, &height);
    control->GetInstanceNumbers(nullptr, &number);
    control->Release();
    wchar_t clsid[64];
    // The class id as text, the form MediaGen_CreateMedia puts into the path. With braces it takes
    // 38 characters and a terminator, so 64 are enough.
    StringFromGUID2(c->ident, clsid, 64);
    tMEDIA* fresh = nullptr;
    NKRESULT hr = MediaGen_CreateMedia(project, clsid, length, &fresh);
    if (NK_FAILED(hr))
        return hr;
    EditTx_SaveMedia(project, UNDOSAVE_MEDIAADDED, fresh);
    INkMediaGenerator* made = nullptr;
    if (NK_FAILED(MediaGen_GetControl(fresh, &made)))
        return NK_E_UNEXPECTED;
    made->SetFrameSize(width, height);
    // MediaGen_CreateMedia has already made a plug-in of the same class with its default settings.
    // The caller's list, which carries the chosen settings, now takes its place.
    hr = SUCCEEDED(made->ReplacePlugInList(list, nullptr)) ? NK_S_OK : NK_E_INVALIDARG;
    // The new media continues the old stream's number, in place of the one its generator drew.
    if (number > 0)
        made->SetStreamInstance(number);
    made->Release();
    if (NK_FAILED(hr))
        return hr;
    MediaGen_SyncStream(fresh);
    // The new media looks as the old one did: its video settings, then every take of the old.
    const tMEDIASTREAM* from = Media_FindStream(media, MEDIASTREAM_VIDEO);
    tMEDIASTREAM* to = Media_FindStream(fresh, MEDIASTREAM_VIDEO);
    // These fields are copied one by one after MediaGen_SyncStream, which sets frame size, length
    // and frame count but leaves them alone.
    if (from && to) {
        to->video.desc.nCode = from->video.desc.nCode;
        to->video.desc.dPixelAspect = from->video.desc.dPixelAspect;
        to->video.desc.nAlphaType = from->video.desc.nAlphaType;
        memcpy(to->video.desc.abAlphaDetail, from->video.desc.abAlphaDetail, sizeof to->video.desc.abAlphaDetail);
        to->tStart = from->tStart;
        to->dwFlags &= ~STREAMF_FULLDESC;
    }
    // The takes are moved before the old media is released, so no take still refers to it when it
    // leaves the pool.
    hr = Project_ReplaceMediaInTakes(project, media, fresh, nullptr);
    if (NK_FAILED(hr))
        return hr;
    // Recorded while the media is still there, because the release below may be its end.
    EditTx_SaveMedia(project, UNDOSAVE_MEDIAREMOVED, media);
    MediaPool_Release(&project->mediaPool, media, 1, nullptr, 0);
    App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL);
    ReleaseEditorTargets();
    *out = fresh;
    return NK_S_OK;
}

NKRESULT MediaGen_CreateReader(tMEDIA* media, const GUID& clsid, tMEDIAPOOL* pool, int32_t width, int32_t height,
                               double rate, int64_t instance)
{
    if (!media)
        return NK_E_POINTER;
    // Without a pool the generator has no project. The size is clamped here since the constructor
    // stores it as given.
    auto* generator = new (std::nothrow) CMediaGenerator(media, pool ? pool->pOwner : nullptr, ClampSide(width),
                                                         ClampSide(height), rate, instance);
    if (!generator)
        return NK_E_OUTOFMEMORY;
    NKRESULT hr = generator->Init(clsid);
    void* reader = nullptr;
    if (NK_SUCCEEDED(hr))
        hr = NkFileIO_CreateFrameSourceReader(static_cast<INkMediaGenerator*>(generator), &reader);
    if (NK_SUCCEEDED(hr)) {
        // The old reader goes only after the new one has been made. If the plug-in or reader
        // cannot be created, the media keeps what it had.
        if (media->pReader)
            media->pReader->Release();
        media->pReader = static_cast<INkFileReader*>(reader);
        Media_ForgetLoopAnswer(media);
        // Both addresses point into the generator behind the reader, so they have to change
        // together with pReader.
        media->ppGenPlugInList = reinterpret_cast<void**>(generator->ChainSlot());
        media->pGenChangeCounter = generator->ChangeCounter();
    }
    // Ends the reference held by this function. After a failed Init it is the only one, and the
    // generator is destroyed here.
    generator->Release();
    return hr;
}

int Media_ShowMediaFx(tEVENT* event, const RECT* from)
{
    const tMEDIA* media = event && event->pActiveTake ? event->pActiveTake->pMedia : nullptr;
    const tVIDEOFXHOOKS& fx = VideoFx_GetHooks();
    // Returns 0 without opening anything unless the active take of a video event shows generated
    // media and a window hook has been set.
    if (!media || !(media->dwFlags & MEDIAF_GENERATED) || event->nType != TRACKTYPE_VIDEO || !fx.pfnWndOpen)
        return 0;
    fx.pfnWndOpen(VFXCHAIN_GENERATOR, event, from);
    return 1;
}

NKRESULT MediaGen_GetControl(tMEDIA* media, INkMediaGenerator** out)
{
    if (!media || !out)
        return NK_E_INVALIDARG;
    *out = nullptr;
    if (!media->pReader)
        return NK_E_NOTFOUND;
    // The reader passes the question on to its generator. Success gives the caller a reference to
    // release, and a reader of another kind ends in NK_E_NOTFOUND.
    const HRESULT hr = media->pReader->QueryInterface(IID_INkMediaGenerator, reinterpret_cast<void**>(out));
    return SUCCEEDED(hr) && *out ? NK_S_OK : NK_E_NOTFOUND;
}

NKRESULT MediaGen_LoadSettings(tMEDIA* media, IStream* stream, uint32_t limit)
{
    if (!media || !stream)
        return NK_E_POINTER;
    INkMediaGenerator* control = nullptr;
    if (NK_SUCCEEDED(MediaGen_GetControl(media, &control))) {
        const HRESULT hr = control->LoadSettings(stream, limit);
        control->Release();
        // The stream record takes over the loaded size and length at once. After a refusal the
        // generator is unchanged and so is the stream.
        if (SUCCEEDED(hr))
            MediaGen_SyncStream(media);
        return hr;
    }
    // A media without its generator (offline, or another generator now) still reads past them.
    auto* scratch = new (std::nothrow) CMediaGenerator(nullptr, nullptr, kMinSide, kMinSide, 25.0, -1);
    // The scratch generator has no media or project and serves only to move the stream along.
    // Releasing it drops whatever it loaded.
    if (!scratch)
        return NK_E_OUTOFMEMORY;
    const HRESULT hr = scratch->LoadSettings(stream, limit);
    scratch->Release();
    // Settings that were read, with or without a usable plug-in, give NK_S_FALSE: the stream is
    // past them and nothing was applied. Only a failure that leaves the position unknown is passed
    // on.
    return FAILED(hr) && hr != NK_E_PLUGINMISSING ? hr : NK_S_FALSE;
}

void MediaGen_SyncStream(tMEDIA* media)
{
    INkMediaGenerator* control = nullptr;
    tMEDIASTREAM* s = media ? Media_FindStream(media, MEDIASTREAM_VIDEO) : nullptr;
    // The control is asked for only if there is a video stream, so this early return has no
    // reference to release.
    if (!s || NK_FAILED(MediaGen_GetControl(media, &control)))
        return;
    int64_t length = 0;
    int32_t width = 0, height = 0;
    control->GetLength(&length);
    control->GetFrameSize(&width, &height);
    control->Release();
    // Falls back to 25 frames a second, because a rate of 0 would give a frame count of 1 for any
    // length.
    const double rate = s->video.desc.dFrameRate > 0 ? s->video.desc.dFrameRate : 25.0;
    s->tLength = length;
    s->video.nFrameCount = 1 + static_cast<int64_t>(static_cast<double>(length) * rate / 1e7);
    if (s->video.pFormat) {
        BITMAPINFOHEADER& h = s->video.pFormat->bmiHeader;
        h.biWidth = width;
        // In a Windows bitmap header a negative height means that the rows run from top to bottom.
        // The sign is kept, so the row order stays the same and only the size changes.
        h.biHeight = h.biHeight < 0 ? -height : height;
        // The bits per pixel are rounded up to whole bytes: 720 by 576 at 32 bits gives 720 * 576
        // * 4 = 1658880.
        h.biSizeImage = static_cast<DWORD>(width) * static_cast<DWORD>(height) * ((h.biBitCount + 7) / 8);
    }
    media->dwFlags |= MEDIAF_CONTENTCHANGED | MEDIAF_CHANGED;
}
