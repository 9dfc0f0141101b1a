// Generated media drawn by a generator plug-in: the control that owns the plug-in (a chain of one
// cache with its keyframes), the frame size and length, and the stored settings. The kernel's
// frame-source reader asks it for every frame.
//
// Threads: the chain belongs to the project and changes under its exclusive lock. A frame key is
// asked where the project may be read (the slice builder holds the shared lock); it keeps the
// values and the plug-in the frame is drawn with, so that a render thread without the lock draws
// from those and never walks the keyframes.
#include "media/media_meta_readers.h"

#include "include/project.h"
#include "model/project_lock.h"
#include "model/video_ctx.h"
#include "model/video_fx.h"
#include "nkfileio.h"
#include "nkplugin.h"
#include "nkrefcount.h"
#include "nkvideofx.h"

#include <math.h>
#include <string.h>
#include <wchar.h>

#include <new>

namespace {

constexpr int32_t kMinSide = 8;
constexpr int32_t kMaxSide = 2048;
constexpr DWORD kMaxValues = 16;
constexpr int32_t kKept = 8;                 // frames whose values are kept for the render threads
constexpr uint32_t kReaderRecord = 548;
constexpr uint32_t kStreamRecord = 176;
constexpr uint32_t kStreamVersion = 2;
constexpr uint32_t kMaxRecord = 4096;

int32_t ClampSide(int32_t v)
{
    return v < kMinSide ? kMinSide : v > kMaxSide ? kMaxSide : v;
}

void Put32(uint8_t* p, uint32_t v)
{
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
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < size; ++i)
        key = (key ^ p[i]) * 16777619u;
    return key;
}

HRESULT ReadExact(IStream* stream, void* out, ULONG size)
{
    ULONG got = 0;
    const HRESULT hr = stream->Read(out, size, &got);
    return FAILED(hr) ? hr : got == size ? S_OK : NK_E_BADDATA;
}

// The values one frame is drawn with, and the plug-in that draws them (one reference).
struct tGENVALUES {
    int64_t frame = -1;
    DWORD count = 0;
    float values[kMaxValues] = {};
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
    if (from.plugin)
        from.plugin->AddRef();
    Clear(to);
    *to = from;
}

class CMediaGenerator final : public INkMediaGenerator, public INkGeneratedFrames {
public:
    CMediaGenerator(tMEDIA* media, tPROJECT* project, int32_t width, int32_t height, double rate)
        : m_media(media), m_project(project), m_width(width), m_height(height), m_rate(rate)
    {
        InitializeCriticalSection(&m_lock);
    }
    ~CMediaGenerator()
    {
        for (tGENVALUES& v : m_kept)
            Clear(&v);
        Clear(&m_last);
        NkVideoPlugin_DestroyCacheList(m_chain);
        DeleteCriticalSection(&m_lock);
    }

    // The generator plug-in of the class, with its one keyframe at 0 and its host context.
    NKRESULT Init(const GUID& clsid)
    {
        tNKLIST* chain = nullptr;
        tNKVIDEOFILTERCACHE* cache = MakeCache(clsid, &chain);
        if (!cache)
            return NK_E_PLUGINMISSING;
        m_chain = chain;
        return NK_S_OK;
    }

    int32_t* ChangeCounter() { return &m_changes; }
    tNKLIST** ChainSlot() { return &m_chain; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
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
        const LONG n = m_refs.Release();
        if (n == 0)
            delete this;
        return static_cast<ULONG>(n);
    }

    // INkGeneratedFrames
    HRESULT STDMETHODCALLTYPE GetFrameFormat(int32_t* width, int32_t* height, double* rate, int64_t* length) override
    {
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
        if (Project_HoldsLock(m_project, 0))
            Evaluate(frame, &v);
        else
            Kept(frame, &v);
        HRESULT hr = E_FAIL;
        if (v.plugin)
            hr = v.plugin->GenerateFrame(v.values, v.count, pixels, width, height, Progress(frame));
        Clear(&v);
        return hr;
    }

    // INkMediaGenerator
    HRESULT STDMETHODCALLTYPE GetPlugInList(tNKLIST*** slot) override
    {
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
        name[0] = 0;
        tNKVIDEOFILTERCACHE* c = NkVideoPlugin_GetCache(m_chain, 0);
        tNKPLUGINNODE node;
        if (!c || m_chain->nCount != 1 || NkPlugIn_FindNode(NKPLUGINLIST_VIDEO, &c->ident, &node) != 0)
            return E_UNEXPECTED;
        wcsncpy(name, node.szName, capacity - 1);
        name[capacity - 1] = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFrameKey(int64_t frame, uint32_t* key) override
    {
        if (!key)
            return E_POINTER;
        tGENVALUES v;
        Evaluate(frame, &v);
        const tNKVIDEOFILTERCACHE* c = NkVideoPlugin_GetCache(m_chain, 0);
        if (!v.plugin || !c) {
            Clear(&v);
            return E_UNEXPECTED;
        }
        uint32_t k = 2166136261u;
        k = Fold(k, &c->ident, sizeof(c->ident));
        k = Fold(k, v.values, v.count * sizeof(float));
        EnterCriticalSection(&m_lock);
        k = Fold(k, &m_changes, sizeof(m_changes));
        k = Fold(k, &m_width, sizeof(m_width));
        k = Fold(k, &m_height, sizeof(m_height));
        // The render thread draws this frame from what was read here.
        tGENVALUES& slot = m_kept[m_next];
        m_next = (m_next + 1) % kKept;
        CopyValues(&slot, v);
        CopyValues(&m_last, v);
        LeaveCriticalSection(&m_lock);
        Clear(&v);
        *key = k;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Refresh() override
    {
        EnterCriticalSection(&m_lock);
        m_changes = m_changes == INT32_MAX ? 1 : m_changes + 1;
        LeaveCriticalSection(&m_lock);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SaveSettings(IStream* stream) override;
    HRESULT STDMETHODCALLTYPE LoadSettings(IStream* stream, DWORD limit) override;

private:
    tNKVIDEOFILTERCACHE* MakeCache(const GUID& clsid, tNKLIST** chain)
    {
        if (NK_FAILED(NkVideoPlugin_CreateCacheList(chain)))
            return nullptr;
        tNKVIDEOFILTERCACHE* cache = VideoFx_InsertPlugIn(chain, clsid, -1, -1);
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
        const int64_t count = 1 + static_cast<int64_t>(static_cast<double>(length) * rate / 1e7);
        return count < 2 ? 0.0 : static_cast<double>(frame) / static_cast<double>(count - 1);
    }

    // The values at the frame's time read from the keyframes (the project is readable here).
    void Evaluate(int64_t frame, tGENVALUES* v)
    {
        Clear(v);
        v->frame = frame;
        tNKVIDEOFILTERCACHE* c = NkVideoPlugin_GetCache(m_chain, 0);
        if (!c || !c->pPlugin || FAILED(c->pPlugin->QueryInterface(IID_INkVideoGenerate, reinterpret_cast<void**>(&v->plugin))))
            return;
        INkVideoPlugIn* plugin = reinterpret_cast<INkVideoPlugIn*>(c->pPlugin);
        DWORD count = 0;
        plugin->GetParamCount(&count);
        v->count = count > kMaxValues ? kMaxValues : count;
        const int64_t time = m_rate > 0 ? static_cast<int64_t>(llround(static_cast<double>(frame) / m_rate * 1e7)) : 0;
        for (DWORD i = 0; i < v->count; ++i)
            if (NkVideoKeyframe_GetParamAt(c, i, time, &v->values[i]) < 0)
                plugin->GetParamValue(i, &v->values[i]);
    }

    // What the last key of the frame kept, else the newest values kept.
    void Kept(int64_t frame, tGENVALUES* v)
    {
        EnterCriticalSection(&m_lock);
        const tGENVALUES* found = &m_last;
        for (const tGENVALUES& k : m_kept)
            if (k.plugin && k.frame == frame)
                found = &k;
        CopyValues(v, *found);
        LeaveCriticalSection(&m_lock);
    }

    CNkRefCount m_refs;
    CRITICAL_SECTION m_lock;
    tMEDIA* m_media;
    tPROJECT* m_project;
    tNKLIST* m_chain = nullptr;
    int32_t m_width;
    int32_t m_height;
    double m_rate;
    int64_t m_length = 100000000;   // 10 s
    int32_t m_changes = 1;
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
    GetFrameFormat(&w, &h, &rate, &length);
    uint8_t reader[kReaderRecord] = {};
    Put32(reader, kReaderRecord);
    memcpy(reader + 8, &length, 8);
    Put32(reader + 24, 1);
    wchar_t name[260] = L"";
    GetName(name, 260);
    memcpy(reader + 28, name, sizeof(name));
    uint8_t record[kStreamRecord] = {};
    Put32(record, kStreamRecord);
    Put32(record + 8, kStreamVersion);
    for (int i = 0; i < 2; ++i) {
        Put32(record + 12 + 8 * i, static_cast<uint32_t>(w));
        Put32(record + 16 + 8 * i, static_cast<uint32_t>(h));
    }
    memcpy(record + 28, &rate, 8);   // the frame rate heads each format record
    memcpy(record + 92, &rate, 8);
    const int64_t frames = 1 + static_cast<int64_t>(static_cast<double>(length) * rate / 1e7);
    memcpy(record + 156, &frames, 8);
    Put32(record + 172, static_cast<uint32_t>(m_changes));
    HRESULT hr = stream->Write(reader, sizeof(reader), nullptr);
    if (SUCCEEDED(hr))
        hr = stream->Write(record, sizeof(record), nullptr);
    const uint32_t count = m_chain ? static_cast<uint32_t>(m_chain->nCount) : 0;
    uint8_t n[4];
    Put32(n, count);
    if (SUCCEEDED(hr))
        hr = stream->Write(n, 4, nullptr);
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
    if (limit < 8 || FAILED(ReadExact(stream, head, 8)))
        return NK_E_BADDATA;
    const uint32_t readerSize = Get32(head);
    if (readerSize < 28 || readerSize > kMaxRecord || readerSize > limit)
        return NK_E_BADDATA;
    uint8_t reader[kMaxRecord];
    if (FAILED(ReadExact(stream, reader + 8, readerSize - 8)))
        return NK_E_BADDATA;
    limit -= readerSize;
    int64_t length;
    memcpy(&length, reader + 8, 8);
    if (limit < 8 || FAILED(ReadExact(stream, head, 8)))
        return NK_E_BADDATA;
    const uint32_t recordSize = Get32(head);
    if (recordSize < kStreamRecord || recordSize > kMaxRecord || recordSize > limit)
        return NK_E_BADDATA;
    uint8_t record[kMaxRecord];
    memcpy(record, head, 8);
    if (FAILED(ReadExact(stream, record + 8, recordSize - 8)))
        return NK_E_BADDATA;
    limit -= recordSize;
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
        stream->Seek(zero, STREAM_SEEK_CUR, &before);
        tNKVIDEOFILTERCACHE* cache = nullptr;
        const int32_t hr = NkVideoFilterCache_Create(stream, limit, map, rows, &cache);
        stream->Seek(zero, STREAM_SEEK_CUR, &after);
        const uint64_t used = after.QuadPart - before.QuadPart;
        if (!cache) {
            NkVideoPlugin_DestroyCacheList(chain);
            return NK_E_BADDATA;
        }
        limit = used < limit ? static_cast<DWORD>(limit - used) : 0;
        if (NK_FAILED(hr) || !cache->pPlugin || cache->nKind != NKVPKIND_GENERATOR)
            result = NK_E_PLUGINMISSING;
        if (NK_FAILED(NkList_InsertList(chain, -1, &cache, 1))) {
            NkVideoFilterCache_Delete(cache);
            result = E_OUTOFMEMORY;
        }
    }
    if (FAILED(result) || length <= 0) {
        NkVideoPlugin_DestroyCacheList(chain);
        return FAILED(result) ? result : NK_E_PLUGINMISSING;
    }
    VideoFx_SetHostContext(NkVideoPlugin_GetCache(chain, 0), m_media, VFXCHAIN_GENERATOR);
    tNKLIST* old = m_chain;
    EnterCriticalSection(&m_lock);
    m_chain = chain;
    m_width = width;
    m_height = height;
    m_length = length;
    m_changes = m_changes == INT32_MAX ? 1 : m_changes + 1;
    // Frames kept for the render threads belong to the plug-in that goes.
    for (tGENVALUES& v : m_kept)
        Clear(&v);
    Clear(&m_last);
    LeaveCriticalSection(&m_lock);
    NkVideoPlugin_DestroyCacheList(old);
    return S_OK;
}

} // namespace

NKRESULT MediaGen_CreateReader(tMEDIA* media, const GUID& clsid, tMEDIAPOOL* pool, int32_t width, int32_t height,
                               double rate)
{
    if (!media)
        return NK_E_POINTER;
    auto* generator = new (std::nothrow) CMediaGenerator(media, pool ? pool->pOwner : nullptr, ClampSide(width),
                                                         ClampSide(height), rate);
    if (!generator)
        return NK_E_OUTOFMEMORY;
    NKRESULT hr = generator->Init(clsid);
    void* reader = nullptr;
    if (NK_SUCCEEDED(hr))
        hr = NkFileIO_CreateFrameSourceReader(static_cast<INkMediaGenerator*>(generator), &reader);
    if (NK_SUCCEEDED(hr)) {
        if (media->pReader)
            media->pReader->Release();
        media->pReader = static_cast<INkFileReader*>(reader);
        media->ppGenPlugInList = reinterpret_cast<void**>(generator->ChainSlot());
        media->pGenChangeCounter = generator->ChangeCounter();
    }
    generator->Release();
    return hr;
}

NKRESULT MediaGen_GetControl(tMEDIA* media, INkMediaGenerator** out)
{
    if (!media || !out)
        return NK_E_INVALIDARG;
    *out = nullptr;
    if (!media->pReader)
        return NK_E_NOTFOUND;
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
        if (SUCCEEDED(hr))
            MediaGen_SyncStream(media);
        return hr;
    }
    // A media without its generator (offline, or another generator now) still reads past them.
    auto* scratch = new (std::nothrow) CMediaGenerator(nullptr, nullptr, kMinSide, kMinSide, 25.0);
    if (!scratch)
        return NK_E_OUTOFMEMORY;
    const HRESULT hr = scratch->LoadSettings(stream, limit);
    scratch->Release();
    return FAILED(hr) && hr != NK_E_PLUGINMISSING ? hr : NK_S_FALSE;
}

void MediaGen_SyncStream(tMEDIA* media)
{
    INkMediaGenerator* control = nullptr;
    tMEDIASTREAM* s = media ? Media_FindStream(media, MEDIASTREAM_VIDEO) : nullptr;
    if (!s || NK_FAILED(MediaGen_GetControl(media, &control)))
        return;
    int64_t length = 0;
    int32_t width = 0, height = 0;
    control->GetLength(&length);
    control->GetFrameSize(&width, &height);
    control->Release();
    const double rate = s->video.desc.dFrameRate > 0 ? s->video.desc.dFrameRate : 25.0;
    s->tLength = length;
    s->video.nFrameCount = 1 + static_cast<int64_t>(static_cast<double>(length) * rate / 1e7);
    if (s->video.pFormat) {
        BITMAPINFOHEADER& h = s->video.pFormat->bmiHeader;
        h.biWidth = width;
        h.biHeight = h.biHeight < 0 ? -height : height;
        h.biSizeImage = static_cast<DWORD>(width) * static_cast<DWORD>(height) * ((h.biBitCount + 7) / 8);
    }
    media->dwFlags |= MEDIAF_CONTENTCHANGED | MEDIAF_CHANGED;
}
