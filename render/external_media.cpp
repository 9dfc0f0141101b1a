// Trimmed copies of the project's media: range sources over the media streams, one file per used
// stretch through the file writers, whole copies where a stretch cannot be written.
#include "render/external_media.h"

#include <math.h>
#include <string.h>
#include <wchar.h>

#include <map>
#include <new>

#include "framework/helpers.h"
#include "framework/mem.h"
#include "include/jobs.h"
#include "include/media.h"
#include "include/prefs.h"
#include "include/project.h"
#include "media/media.h"
#include "model/project_lock.h"
#include "nkerror.h"
#include "nklist.h"
#include "nkfilewrite.h"
#include "render/avi_tape.h"
#include "render/render_job.h"
#include "render/render_request.h"
#include "render/render_source_base.h"

namespace {

// Writes copies of the stretches a project uses of its media and stores the new paths in the
// project's ranges. ExternalMedia_WriteCopies gathers the ranges under the project lock, then
// works through them: the stretch functions wrap a stream's reader in a range source, which shifts
// positions by an offset and ends after a length, and WriteThrough feeds that to a file writer.
// Where this does not give NK_S_OK, the media file is copied whole, once for all its streams.
// Times count 100 ns units; they become samples by rounding and frames by truncation.
int64_t ToUnits(int64_t time, double rate)
{
    return static_cast<int64_t>(floor(static_cast<double>(time) * 1e-7 * rate + 0.5));
}

// The small addition keeps a time stored just under a frame boundary in its frame: 333333 at 30
// fps gives 0.999999, which would truncate to 0 but becomes 1.
int64_t ToFrames(int64_t time, double fps)
{
    return static_cast<int64_t>(static_cast<double>(time) * 1e-7 * fps + 0.00001);
}

// The format a stretch is written in: the reader's PCM or float as a plain format; false for
// anything else (compressed data, more than the writers take), which is then copied whole.
bool PlainFormat(const WAVEFORMATEX& in, WAVEFORMATEX* out)
{
    uint16_t tag = in.wFormatTag;
    // The real tag of an extensible format sits in the 22 extra bytes, so SubFormat is read only
    // when cbSize says they are there.
    if (tag == WAVE_FORMAT_EXTENSIBLE && in.cbSize >= 22) {
        const auto& ext = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(in);
        tag = static_cast<uint16_t>(ext.SubFormat.Data1);
    }
    // Sample sizes must be whole bytes: 24 bits pass, 12 do not. Refusing zeros here also keeps
    // the later divisions by rate and block size sound.
    if ((tag != WAVE_FORMAT_PCM && tag != WAVE_FORMAT_IEEE_FLOAT) || !in.nChannels || !in.nSamplesPerSec ||
        !in.wBitsPerSample || in.wBitsPerSample % 8)
        return false;
    *out = {};
    out->wFormatTag = tag;
    out->nChannels = in.nChannels;
    out->nSamplesPerSec = in.nSamplesPerSec;
    out->wBitsPerSample = in.wBitsPerSample;
    // Derived anew rather than taken from the reader: 2 channels of 24 bits make 6 bytes a block,
    // and 288000 bytes a second at 48000.
    out->nBlockAlign = static_cast<WORD>(in.nChannels * in.wBitsPerSample / 8);
    out->nAvgBytesPerSec = in.nSamplesPerSec * out->nBlockAlign;
    return true;
}

// Shows a stretch of another audio stream as a stream of its own that begins at sample 0. It holds
// its own reference to the inner stream. Ask Usable before handing it to a writer: when the format
// cannot be had or PlainFormat refuses it, m_format stays zeroed.
class CAudioRangeSource final : public CAudioSourceBase {
public:
    CAudioRangeSource(INkAudioStream* inner, int64_t offset, int64_t length) : m_inner(inner), m_offset(offset), m_length(length)
    {
        m_inner->AddRef();
        WAVEFORMATEXTENSIBLE wide = {};
        uint32_t size = 0;
        if (SUCCEEDED(m_inner->GetFormat(&wide.Format, sizeof(wide), &size)))
            m_ok = PlainFormat(wide.Format, &m_format);
    }
    ~CAudioRangeSource() override { m_inner->Release(); }
    bool Usable() const { return m_ok; }
    HRESULT STDMETHODCALLTYPE GetDuration(int64_t* length) override
    {
        // Samples to 100 ns units: 24000 samples at 48000 give 5000000, half a second. The zero
        // rate of an unusable source gives 0 instead of a division by zero.
        return NkFio_Put(length, m_format.nSamplesPerSec ? m_length * 10000000 / m_format.nSamplesPerSec : int64_t(0));
    }
    HRESULT STDMETHODCALLTYPE GetSampleCount(int64_t* count) override { return NkFio_Put(count, m_length); }
    // Positions are relative to the stretch. With a length of 1000, a request for 256 from 900 is
    // cut to 100 and answered with S_FALSE, so samples past the stretch are never handed out even
    // though the inner stream may have more.
    HRESULT STDMETHODCALLTYPE ReadSamples(int64_t first, void* buffer, int32_t count, int32_t* read) override
    {
        if (read)
            *read = 0;
        if (first < 0 || count < 0)
            return E_INVALIDARG;
        if (first >= m_length)
            return S_FALSE;
        const int64_t left = m_length - first;
        const int32_t n = left < count ? static_cast<int32_t>(left) : count;
        const HRESULT hr = m_inner->ReadSamples(first + m_offset, buffer, n, read);
        return SUCCEEDED(hr) && n < count ? S_FALSE : hr;
    }

private:
    WAVEFORMATEX Format() const override { return m_format; }

    INkAudioStream* m_inner;
    int64_t m_offset;
    int64_t m_length;
    WAVEFORMATEX m_format = {};
    bool m_ok = false;
};

// The frame counterpart of CAudioRangeSource. Only indexes, the frame count and the duration are
// translated; format, frame rate, preview scale and the release of frames go straight to the inner
// stream.
class CVideoRangeSource final : public CSourceBase<INkVideoStream, NKFIO_STREAM_VIDEO> {
public:
    CVideoRangeSource(INkVideoStream* inner, int64_t offset, int64_t length) : m_inner(inner), m_offset(offset), m_length(length)
    {
        m_inner->AddRef();
    }
    ~CVideoRangeSource() override { m_inner->Release(); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return Answer(iid, out, IID_INkVideoStream);
    }
    HRESULT STDMETHODCALLTYPE GetDuration(int64_t* length) override
    {
        double fps = 0;
        m_inner->GetFrameRate(&fps);
        // 300 frames at 25 fps give 120000000, rounded to the nearest unit. The rate is preset to
        // 0, so a failed query gives a duration of 0.
        return NkFio_Put(length, fps > 0 ? static_cast<int64_t>(static_cast<double>(m_length) * 1e7 / fps + 0.5) : int64_t(0));
    }
    HRESULT STDMETHODCALLTYPE Reserved11() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFrameRate(double* rate) override { return m_inner->GetFrameRate(rate); }
    HRESULT STDMETHODCALLTYPE GetFrameCount(int64_t* count) override { return NkFio_Put(count, m_length); }
    HRESULT STDMETHODCALLTYPE GetFormat(void* header, uint32_t capacity, uint32_t* size, void* videoFormat,
                                        uint32_t capacity2, uint32_t* size2) override
    {
        return m_inner->GetFormat(header, capacity, size, videoFormat, capacity2, size2);
    }
    HRESULT STDMETHODCALLTYPE GetFrame(int64_t index, void** pixels, void* reserved, const BITMAPINFOHEADER** format,
                                       const void** videoFormat, int64_t* outIndex, uint32_t flags,
                                       void* reserved2) override
    {
        if (index < 0 || index >= m_length) {
            // The pointer is cleared so that a caller who looks only at pixels does not use an old
            // frame.
            if (pixels)
                *pixels = nullptr;
            return S_FALSE;
        }
        const HRESULT hr =
            m_inner->GetFrame(index + m_offset, pixels, reserved, format, videoFormat, outIndex, flags, reserved2);
        // The inner stream answers in its own numbering: with an offset of 100, frame 5 is asked
        // for as 105 and a reported 105 goes back as 5.
        if (outIndex && SUCCEEDED(hr))
            *outIndex -= m_offset;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE ReleaseFrame(void* pixels) override { return m_inner->ReleaseFrame(pixels); }
    HRESULT STDMETHODCALLTYPE Reserved17() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved18() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved19() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPreviewScale(double scale) override { return m_inner->SetPreviewScale(scale); }
    HRESULT STDMETHODCALLTYPE GetPreviewScale(double* scale) override { return m_inner->GetPreviewScale(scale); }

private:
    INkVideoStream* m_inner;
    int64_t m_offset;
    int64_t m_length;
};

// The class's first template (the one that follows its sources) for one write; the user's chosen
// template is given back after.
class CFirstTemplate {
public:
    // The old choice is read before template 0 is selected, so the destructor can put it back. If
    // any of the calls fails, m_ok stays false and nothing is restored.
    CFirstTemplate(INkFileIORender* types, INkWriteFileClass* cls) : m_types(types)
    {
        if (SUCCEEDED(cls->GetTypeIndex(&m_type)) && SUCCEEDED(types->GetSelectedTemplate(m_type, &m_old)))
            m_ok = SUCCEEDED(types->SelectTemplate(m_type, 0));
    }
    ~CFirstTemplate()
    {
        if (m_ok && m_old != 0)
            m_types->SelectTemplate(m_type, m_old);
    }
    bool Ok() const { return m_ok; }

private:
    INkFileIORender* m_types;
    int32_t m_type = -1;
    int32_t m_old = 0;
    bool m_ok = false;
};

// Runs one write from a source stream to a file at path. The template guard is declared first, so
// it is destroyed last and the user's choice returns only after the writer is closed and released.
NKRESULT WriteThrough(INkWriteFileClass* cls, INkFileIORender* types, IUnknown* source, IRenderProgress* sink,
                      const wchar_t* path)
{
    CFirstTemplate first(types, cls);
    if (!first.Ok())
        return NK_E_NEEDSINSTALL;
    INkFileWriter* w = nullptr;
    HRESULT hr = cls->CreateWriter(&w);
    if (FAILED(hr) || !w)
        return FAILED(hr) ? hr : NK_E_UNEXPECTED;
    hr = w->AddStream(source, 0);
    if (SUCCEEDED(hr))
        hr = w->SetFileName(path);
    if (SUCCEEDED(hr))
        hr = w->Write(sink);
    // Close runs after a failed step as well, so the writer is shut down before it is released.
    w->Close();
    w->Release();
    return hr;
}

} // namespace

// Opens the first stream of the given type in a file and returns the interface asked for, or null
// on any failure. The caller owns the returned reference; the reader and the manager are released
// here, so the stream lives on by its own count.
void* MediaFile_OpenStream(const wchar_t* path, int32_t type, REFIID iid)
{
    void* m = nullptr;
    if (!path || FAILED(NkFileIO_CreateFileIOManagerKeyedEx2(&m, nullptr, 0, 0)) || !m)
        return nullptr;
    auto* manager = static_cast<INkFileIOManager*>(m);
    INkFileReader* reader = nullptr;
    INkMediaStream* s = nullptr;
    int32_t number = -1;
    if (SUCCEEDED(manager->OpenReader(path, &reader)) && reader) {
        if (SUCCEEDED(reader->GetStreamOfType(0, type, &number)) && number >= 0)
            reader->CreateStream(&s, -1, number, 0, 0, nullptr);
        reader->Release();
    }
    manager->Release();
    void* out = nullptr;
    if (s) {
        // QueryInterface adds the caller's reference, so the one from CreateStream can be dropped
        // right after.
        if (FAILED(s->QueryInterface(iid, &out)))
            out = nullptr;
        s->Release();
    }
    return out;
}

// The source takes its own reference to inner, so the caller still releases the one it holds. Null
// means a bad argument or no memory.
INkAudioStream* AudioRangeSource_Create(INkAudioStream* inner, int64_t offset, int64_t length)
{
    if (!inner || offset < 0 || length < 0)
        return nullptr;
    return new (std::nothrow) CAudioRangeSource(inner, offset, length);
}

INkVideoStream* VideoRangeSource_Create(INkVideoStream* inner, int64_t offset, int64_t length)
{
    if (!inner || offset < 0 || length < 0)
        return nullptr;
    return new (std::nothrow) CVideoRangeSource(inner, offset, length);
}

// Finds a free file name and does not create the file, so the name is only as good as the moment
// of the check. For clip.mov, extension .avi and first 2, it tries "clip - 002.avi", then 003, and
// so on up to 999.
NKRESULT ExternalMedia_MakeName(const wchar_t* folder, const wchar_t* mediaPath, const wchar_t* extension,
                                int32_t first, std::wstring* out)
{
    if (!folder || !mediaPath || !extension || !out)
        return NK_E_POINTER;
    std::wstring base = Str_FileNamePart(mediaPath);
    const size_t dot = base.rfind(L'.');
    // Only the last extension goes: a.b.wav becomes a.b.
    if (dot != std::wstring::npos)
        base.resize(dot);
    std::wstring dir = folder;
    if (!dir.empty() && dir.back() != L'\\' && dir.back() != L'/')
        dir += L'\\';
    for (int32_t n = first < 0 ? 0 : first; n < 1000; ++n) {
        wchar_t number[8];
        _snwprintf(number, 8, L"%.3d", n);
        std::wstring name = dir + base + L" - " + number + extension;
        // A higher number would not make the name shorter, so the search ends here.
        if (name.size() >= MAX_PATH)
            return NK_E_CREATEFAILED;
        if (GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) {
            *out = name;
            return NK_S_OK;
        }
    }
    return NK_E_CREATEFAILED;
}

// The limit is turned into samples by dividing, which avoids overflow in samples * blockAlign.
// With 4-byte blocks and the default limit, 499999999 samples still give .wav and 500000000 give
// .w64. A block size of 0 gives .wav.
const wchar_t* ExternalMedia_AudioExtension(int64_t samples, uint32_t blockAlign)
{
    const int64_t limit = g_Prefs.bytesBeforeWritingRIFF64 > 0 ? g_Prefs.bytesBeforeWritingRIFF64 : 2000000000;
    return blockAlign && samples >= limit / blockAlign ? L".w64" : L".wav";
}

// The extension of path decides which writer class is used, so it has to come from
// ExternalMedia_AudioExtension or name another installed class. A format that PlainFormat refuses
// ends in NK_E_INVALIDARG, which ExternalMedia_WriteCopies answers with a whole copy.
NKRESULT ExternalMedia_WriteAudioStretch(tMEDIASTREAM* stream, const tSTREAMRANGE* range, IRenderProgress* sink,
                                         const wchar_t* path)
{
    if (!stream || !range || !path || !stream->audio.pFormat)
        return NK_E_POINTER;
    const double rate = stream->audio.pFormat->nSamplesPerSec;
    INkAudioStream* reader = nullptr;
    NKRESULT hr = Stream_GetAudioInterface(stream, &reader);
    if (NK_FAILED(hr) || !reader)
        return NK_FAILED(hr) ? hr : NK_E_FAIL;
    CAudioRangeSource* source = new (std::nothrow) CAudioRangeSource(reader, ToUnits(range->tStart, rate),
                                                                     ToUnits(range->tLength, rate));
    // The range source added its own reference in the constructor, so this one can go. If the
    // allocation failed, it is the last use of the reader here.
    reader->Release();
    if (!source)
        return NK_E_OUTOFMEMORY;
    INkFileIORender* types = Render_GetTypes();
    INkWriteFileClass* cls = nullptr;
    const wchar_t* dot = wcsrchr(path, L'.');
    if (!source->Usable())
        hr = NK_E_INVALIDARG;
    else if (!types)
        hr = NK_E_NOTINSTALLED;
    else if (FAILED(types->FindClassByText(dot ? dot : L"", &cls)) || !cls)
        hr = NK_E_NOTINSTALLED;
    else
        hr = WriteThrough(cls, types, static_cast<INkAudioStream*>(source), sink, path);
    if (cls)
        cls->Release();
    if (types)
        types->Release();
    source->Release();
    return hr;
}

NKRESULT ExternalMedia_WriteVideoStretch(tMEDIASTREAM* stream, const tSTREAMRANGE* range, IRenderProgress* sink,
                                         const wchar_t* path)
{
    if (!stream || !range || !path)
        return NK_E_POINTER;
    INkVideoStream* reader = nullptr;
    NKRESULT hr = Stream_GetVideoInterface(stream, &reader);
    if (NK_FAILED(hr) || !reader)
        return NK_FAILED(hr) ? hr : NK_E_FAIL;
    double fps = stream->video.desc.dFrameRate;
    // Written as a negation so that a rate that is not a number also falls back to the reader's.
    if (!(fps > 0))
        reader->GetFrameRate(&fps);
    INkVideoStream* source = fps > 0 ? VideoRangeSource_Create(reader, ToFrames(range->tStart, fps),
                                                               ToFrames(range->tLength, fps))
                                     : nullptr;
    reader->Release();
    // The null source has two causes: no usable frame rate, or a failed creation.
    if (!source)
        return fps > 0 ? NK_E_OUTOFMEMORY : NK_E_FAIL;
    INkFileIORender* types = Render_GetTypes();
    INkWriteFileClass* cls = nullptr;
    if (!types || FAILED(types->FindClass(CLSID_NkAviWriter, &cls)) || !cls)
        hr = NK_E_NOTINSTALLED;
    else
        hr = WriteThrough(cls, types, source, sink, path);
    if (cls)
        cls->Release();
    if (types)
        types->Release();
    source->Release();
    // The stretch keeps the tape's timecodes of its own first and last frames.
    const tMEDIA* media = stream->pMedia;
    // Only a stretch written with exactly NK_S_OK gets the tape data. Its result is dropped, so
    // failing to add it does not undo a good copy.
    if (hr == NK_S_OK && media && media->nVMaj > 2)
        (void)AviTape_WriteInfoForRange(path, media->pszTapeName ? media->pszTapeName : L"", media->tTimecodeIn,
                                        range->tStart, range->tLength);
    return hr;
}

namespace {

// One used range of a stream, as the job walks them.
struct tCOPYRANGE {
    tMEDIASTREAM* stream;
    int32_t index;   // in the stream's list
    // Copied out of the pool so that the path can be used after the lock is released.
    std::wstring mediaPath;
    uint32_t mediaFlags;
};

// Replaces the range's path with a copy owned by the range. The old text is freed only after the
// new allocation succeeded, so running out of memory leaves the range as it was.
bool StoreCopyPath(tSTREAMRANGE* r, const std::wstring& path)
{
    auto* text = static_cast<wchar_t*>(Mem_Alloc((path.size() + 1) * sizeof(wchar_t)));
    if (!text)
        return false;
    wcscpy(text, path.c_str());
    Mem_Free(r->pBuffer);
    r->pBuffer = text;
    return true;
}

} // namespace

// Makes a copy for the used ranges of online media and stores its path in the range. An early
// return on cancel or error leaves finished files on disk and their names in made, and the ranges
// already handled keep their new paths.
NKRESULT ExternalMedia_WriteCopies(tPROJECT* project, const wchar_t* folder, tBGJOB* job,
                                   std::vector<std::wstring>* made)
{
    if (!project || !folder || !*folder)
        return NK_E_INVALIDARG;
    std::vector<tCOPYRANGE> ranges;
    double total = 0;
    {
        // The lock covers only the gathering; writing the files can take long and runs after it is
        // released.
        CProjectLock lock(project, 0);
        tMEDIAPOOL* pool = &project->mediaPool;
        if (pool->bTree)
            for (tMEDIAPOOLNODE* n = MediaPool_First(pool); n && n != MediaPool_EndNode(pool);
                 n = MediaPoolIter_Next(pool, n)) {
                tMEDIA* m = n->pMedia;
                if (!m || (m->dwFlags & (MEDIAF_META | MEDIAF_OFFLINE)) || !m->szPath[0])
                    continue;
                for (int32_t s = 0; m->pStreams && s < m->pStreams->nCount; ++s) {
                    tMEDIASTREAM* st = static_cast<tMEDIASTREAM**>(m->pStreams->pItems)[s];
                    if (!st || !st->pUsedRanges ||
                        (st->nType != MEDIASTREAM_AUDIO && st->nType != MEDIASTREAM_VIDEO))
                        continue;
                    for (int32_t i = 0; i < st->pUsedRanges->nCount; ++i) {
                        const auto* r = static_cast<const tSTREAMRANGE*>(NkList_GetItemAddress(st->pUsedRanges, i));
                        total += static_cast<double>(r->tLength > 0 ? r->tLength : 0);
                        // The index is kept rather than the address, and the range is looked up
                        // again when its turn comes.
                        ranges.push_back({st, i, m->szPath, m->dwFlags});
                    }
                }
            }
    }
    if (ranges.empty())
        return NK_S_OK;
    // Ranges that all have zero length would otherwise divide 0 by 0 in the weights.
    if (!(total > 0))
        total = 1;
    // A media copied whole once serves each of its streams.
    std::map<std::wstring, std::wstring> wholeCopies;
    double share = 0;
    for (const tCOPYRANGE& c : ranges) {
        if (job && Job_IsCancelled(job))
            return NK_E_CANCELLED;
        auto* r = static_cast<tSTREAMRANGE*>(NkList_GetItemAddress(c.stream->pUsedRanges, c.index));
        const double weight = static_cast<double>(r->tLength > 0 ? r->tLength : 0) / total;
        // A range gets a part of the bar by its length: lengths of 30000000 and 10000000 weigh
        // 0.75 and 0.25 and run from 0 to 75 and from 75 to 100. The share moves on before the
        // skip below, so later ranges keep their places.
        const int low = static_cast<int>(share * 100), high = static_cast<int>((share + weight) * 100);
        share += weight;
        // A later range of a stream that was copied whole has its file already.
        if (c.index > 0) {
            const auto* first = static_cast<const tSTREAMRANGE*>(NkList_GetItemAddress(c.stream->pUsedRanges, 0));
            if ((first->nFlag & 1) && first->pBuffer)
                continue;
        }
        const bool audio = c.stream->nType == MEDIASTREAM_AUDIO;
        std::wstring target;
        // Anything but NK_S_OK leads to the whole copy below, so a range already flagged as whole
        // skips the writers and goes straight there.
        NKRESULT hr = NK_S_FALSE;
        if (!(r->nFlag & 1)) {
            const wchar_t* extension = L".avi";
            if (audio) {
                const WAVEFORMATEX* f = c.stream->audio.pFormat;
                extension = f ? ExternalMedia_AudioExtension(ToUnits(r->tLength, f->nSamplesPerSec),
                                                             static_cast<uint32_t>(f->nChannels) * f->wBitsPerSample / 8)
                              : L".wav";
            }
            // Numbering starts at the range's index, so the third range of a stream begins at 002
            // and moves up if that name is taken.
            hr = ExternalMedia_MakeName(folder, c.mediaPath.c_str(), extension, c.index, &target);
            if (NK_FAILED(hr))
                return hr;
            IRenderProgress* sink = JobProgressSink_CreateRange(job, low, high);
            hr = audio ? ExternalMedia_WriteAudioStretch(c.stream, r, sink, target.c_str())
                       : ExternalMedia_WriteVideoStretch(c.stream, r, sink, target.c_str());
            if (sink)
                sink->Release();
            // Cancelling is the one writer result that ends the job here; other failures fall
            // through to the whole copy.
            if (hr == NK_E_CANCELLED)
                return hr;
            if (hr == NK_S_OK)
                made->push_back(target);
        }
        if (hr != NK_S_OK) {
            // Used whole, or a stretch the writers cannot make: the file itself.
            auto known = wholeCopies.find(c.mediaPath);
            // The key is the media path, so if both the audio and the video stream of a file need
            // it whole, the second reuses the first one's copy.
            if (known != wholeCopies.end()) {
                target = known->second;
            } else {
                const wchar_t* dot = wcsrchr(Str_FileNamePart(c.mediaPath.c_str()), L'.');
                hr = ExternalMedia_MakeName(folder, c.mediaPath.c_str(), dot ? dot : L"", c.index, &target);
                if (NK_FAILED(hr))
                    return hr;
                const tCOPYPROGRESS progress = {low, high, job};
                hr = CopyFileWithProgress(c.mediaPath.c_str(), target.c_str(), 1, job ? &progress : nullptr);
                if (NK_FAILED(hr))
                    return hr;
                made->push_back(target);
                wholeCopies[c.mediaPath] = target;
            }
            // The range now describes the entire file, since its start inside a copy that was not
            // trimmed is again the start of the media.
            r->tStart = 0;
            r->tLength = c.stream->tLength;
            r->nFlag |= 1;
            // The other ranges of the stream now lie inside this one.
            auto* first = static_cast<tSTREAMRANGE*>(NkList_GetItemAddress(c.stream->pUsedRanges, 0));
            if (first != r) {
                // The first range's own stretch is inside the whole copy: its file goes.
                if (first->pBuffer && !(first->nFlag & 1)) {
                    // Only files listed in made are deleted, so a path the range held from
                    // elsewhere is left alone. The loop ends right after the erase, which
                    // invalidates the iterator.
                    const std::wstring own = static_cast<const wchar_t*>(first->pBuffer);
                    for (auto it = made->begin(); it != made->end(); ++it)
                        if (*it == own) {
                            DeleteFileW(own.c_str());
                            made->erase(it);
                            break;
                        }
                }
                first->tStart = 0;
                first->tLength = c.stream->tLength;
                first->nFlag |= 1;
                // The path goes to the first range, because that is where the check at the top of
                // the loop looks when it passes over the stream's later ranges.
                r = first;
            }
        }
        if (!StoreCopyPath(r, target))
            return NK_E_OUTOFMEMORY;
    }
    if (job)
        SetJobProgress(job, 100);
    return NK_S_OK;
}
