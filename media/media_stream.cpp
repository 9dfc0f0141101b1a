// Media streams: set-up from a file reader, their cached reader interfaces, their settings,
// and the frame-rate to time-format mapping.
#include "media/media.h"
#include "media/media_detached.h"
#include "media/video_profiles.h"

#include "framework/mem.h"
#include "include/prefs.h"
#include "resources/media_res.h"
#include "nkfileio.h"

#include <atomic>
#include <math.h>
#include <string.h>

namespace {

// Holds the last number given out. Real ids start at 1, which leaves 0 for streams constructed
// during a detached opening.
std::atomic<LONG> g_StreamIdCounter;


// Tells whether samples can be requested in the file's own format. The block size must match
// tightly packed samples: stereo 16-bit needs 4 bytes, while stereo 24-bit stored in 8-byte blocks
// fails, since 2 * 24 / 8 is 6. A zeroed format fails on its tag and so counts as one to decode.
bool IsPlainPcm(const WAVEFORMATEX* f)
{
    bool tag = f->wFormatTag == WAVE_FORMAT_PCM || f->wFormatTag == WAVE_FORMAT_IEEE_FLOAT ||
               (f->wFormatTag >= 0xFE00 && f->wFormatTag <= 0xFE02);
    return tag && f->nBlockAlign == f->nChannels * f->wBitsPerSample / 8;
}

// The preference "Video Decompress Full"; on when nobody installed it.
bool DecompressFull()
{
    const tMEDIASERVICES* sv = Media_GetServices();
    return !sv->pfnVideoDecompressFull || sv->pfnVideoDecompressFull();
}

// Can clear the two flags but does not set them; Stream_InitFromReader sets STREAMF_UNUSABLE
// beforehand.
void ApplyUsability(tMEDIASTREAM* s)
{
    uint32_t f = s->dwFlags;
    // With proxies turned off a stream is read from its file whatever its reader advises; one that
    // only gains from a proxy is read from its file until the proxy is there.
    bool noAdvice = !(f & STREAMF_PROXYNEEDED) || !g_Prefs.createAudioProxyFiles;
    // The stream stays unusable when its reader needs a proxy, proxies are turned on and none is
    // attached. The exception is a stream whose proxy is also marked optional and was cancelled.
    if ((f & STREAMF_PROXY) || noAdvice || ((f & STREAMF_PROXYOPTIONAL) && (f & STREAMF_PROXYCANCELLED)))
        s->dwFlags &= ~(STREAMF_UNUSABLE | STREAMF_FAILED);
}

// The per-stream object's length, its typed interface and the count of its units (samples or
// frames); nothing is kept on a failure.
template <class I>
NKRESULT TypedInterface(INkMediaStream* object, REFIID iid, HRESULT (STDMETHODCALLTYPE I::*count)(int64_t*), I** out,
                        int64_t* length, int64_t* units)
{
    *out = nullptr;
    NKRESULT hr = object->GetDuration(length);
    if (FAILED(hr))
        return hr;
    I* typed = nullptr;
    hr = object->QueryInterface(iid, reinterpret_cast<void**>(&typed));
    if (FAILED(hr) || !typed)
        return FAILED(hr) ? hr : NK_E_FAIL;
    // The member pointer picks the counting method, so audio and video share this sequence:
    // GetSampleCount for one, GetFrameCount for the other.
    hr = (typed->*count)(units);
    if (FAILED(hr)) {
        // The caller receives the interface on success alone, so the reference from QueryInterface
        // has to be given up here.
        typed->Release();
        return hr;
    }
    *out = typed;
    return NK_S_OK;
}

NKRESULT InitAudio(tMEDIASTREAM* s, INkMediaStream* object, const WAVEFORMATEX* request,
                   const tNKFORMATREQUEST* record)
{
    uint32_t advice = 0;
    // Old advice is dropped first, so that a reader which gives none leaves both flags clear, and
    // ApplyUsability then treats the stream as readable from its file.
    s->dwFlags &= ~(STREAMF_PROXYNEEDED | STREAMF_PROXYOPTIONAL);
    if (SUCCEEDED(object->GetProxyAdvice(&advice))) {
        if (advice & NKFIO_ADVICE_PROXYNEEDED)
            s->dwFlags |= STREAMF_PROXYNEEDED;
        if (advice & NKFIO_ADVICE_PROXYOPTIONAL)
            s->dwFlags |= STREAMF_PROXYOPTIONAL;
    }
    int64_t length = 0, count = 0;
    INkAudioStream* audio = nullptr;
    NKRESULT hr = TypedInterface(object, IID_INkAudioStream, &INkAudioStream::GetSampleCount, &audio, &length, &count);
    if (FAILED(hr))
        return hr;
    s->tLength = length;
    s->audio.nSampleCount = count;
    // The earlier interface is let go after the new one has been obtained; a failure above leaves
    // the cached one in place.
    SafeRelease(s->audio.pInterface);
    s->audio.pInterface = audio;
    // This stores the requested format, not the file's. For a compressed file pFormat therefore
    // describes 16-bit PCM, while audio.wBitsPerSample keeps the file's own value.
    // Stream_AttachProxy later compares a proxy with this format.
    if (s->audio.pFormat && s->cbFormatArea >= sizeof(WAVEFORMATEX))
        memcpy(s->audio.pFormat, request, sizeof(WAVEFORMATEX));
    memset(s->audio.abChannelDesc, 0, sizeof(s->audio.abChannelDesc));
    // The channel description is taken over when its leading size field and the byte count both
    // fit 32 bytes. Otherwise a zeroed one is made with 32 in its first element.
    if (record && record->pExtra && record->cbExtra >= 32 && *static_cast<const uint32_t*>(record->pExtra) == 32)
        memcpy(s->audio.abChannelDesc, record->pExtra, 32);
    else
        s->audio.abChannelDesc[0] = 32;
    // Must come after the advice flags are set above, because the decision reads them.
    ApplyUsability(s);
    return NK_S_OK;
}

NKRESULT InitVideo(tMEDIASTREAM* s, INkMediaStream* object, const tNKFORMATREQUEST* record)
{
    int64_t length = 0, frames = 0;
    INkVideoStream* video = nullptr;
    NKRESULT hr = TypedInterface(object, IID_INkVideoStream, &INkVideoStream::GetFrameCount, &video, &length, &frames);
    if (FAILED(hr))
        return hr;
    s->tLength = length;
    s->video.nFrameCount = frames;
    SafeRelease(s->video.pInterface);
    s->video.pInterface = video;
    if (s->video.pFormat && record && record->pFormat) {
        // The smaller of the two sizes is copied, so a long format record cannot run past the area
        // that Stream_Construct reserved behind the stream.
        uint32_t n = record->cbFormat < s->cbFormatArea ? record->cbFormat : s->cbFormatArea;
        memcpy(s->video.pFormat, record->pFormat, n);
    }
    // The result is not checked; a call that fails without writing leaves the rate at 0.0.
    double rate = 0.0;
    video->GetFrameRate(&rate);
    if (s->dwFlags & STREAMF_FULLDESC) {
        // A description from the file is accepted when both its byte count and its own size field
        // say 64; otherwise defaults with square pixels are built.
        if (record && record->pExtra && record->cbExtra == 64 && *static_cast<const int32_t*>(record->pExtra) == 64) {
            memcpy(&s->video.desc, record->pExtra, 64);
        } else {
            memset(&s->video.desc, 0, sizeof(s->video.desc));
            s->video.desc.cbSize = 64;
            s->video.desc.nReserved1 = -1;
            // -1 marks a code not yet determined. The profiles called below may fill it in, and a
            // -1 still there afterwards becomes 0.
            s->video.desc.nCode = -1;
            s->video.desc.dPixelAspect = 1.0;
        }
        // The reader's rate replaces whatever rate the file's description carried.
        s->video.desc.dFrameRate = rate;
        if (s->video.desc.dPixelAspect <= 0.0)
            s->video.desc.dPixelAspect = 1.0;
        // The video media profiles complete the description from the format id and the frame.
        GUID id = GUID_NULL;
        Stream_GetVideoFormatId(s, &id);
        const BITMAPINFOHEADER* h = s->video.pFormat ? &s->video.pFormat->bmiHeader : nullptr;
        // A top-down bitmap has a negative height, so the profiles get the magnitude: -1080 is
        // passed as 1080. Without a format area the width, height and bit depth are passed as 0.
        VideoProfile_ApplyToDescription(&s->video.desc, &id, nullptr, h ? h->biWidth : 0,
                                        h ? (h->biHeight < 0 ? -h->biHeight : h->biHeight) : 0, rate,
                                        h ? h->biBitCount : 0);
        if (s->video.desc.nCode == -1)
            s->video.desc.nCode = 0;
    } else {
        s->video.desc.dFrameRate = rate;
    }
    // A time format chosen by the user is kept. Otherwise the media follows the rate of the video
    // stream set up last.
    if (s->pMedia && !(s->pMedia->dwFlags & MEDIAF_USERTIMECODE))
        s->pMedia->nTimeFormat = TimeFormat_FromFrameRate(rate);
    // Unlike audio, video asks for no proxy advice: a successful set-up makes it usable at once.
    s->dwFlags &= ~(STREAMF_UNUSABLE | STREAMF_FAILED);
    return NK_S_OK;
}

} // namespace

// Times are in units of 100 ns, and the result is rounded to the nearest sample. At 48000 Hz a
// time of 104 is 0.4992 samples and gives 0, while 105 is 0.504 and gives 1.
int64_t Media_TimeToSamples(int64_t time, uint32_t rate)
{
    return static_cast<int64_t>(floor(static_cast<double>(time) * 1e-7 * rate + 0.5));
}

// The inverse, rounded to the nearest 100 ns: one sample at 48000 Hz is 208.33 units and gives
// 208, which Media_TimeToSamples turns back into 1. A rate of 0 gives 0 instead of a division by
// zero.
int64_t Media_SamplesToTime(int64_t count, uint32_t rate)
{
    if (!rate)
        return 0;
    return static_cast<int64_t>(floor(static_cast<double>(count) / rate * 1e7 + 0.5));
}

int32_t Stream_NewId()
{
    // fetch_add returns the value before the addition, hence the + 1. Relaxed order is enough
    // because the number has to be unique but publishes no other data.
    return g_StreamIdCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}

tMEDIASTREAM* Stream_Construct(int32_t type, uint32_t formatBytes)
{
    // The stream and its format area share one allocation, with the area directly behind the
    // structure. pFormat points into it and must not be freed on its own.
    tMEDIASTREAM* s = static_cast<tMEDIASTREAM*>(Mem_Alloc(sizeof(tMEDIASTREAM) + formatBytes));
    if (!s)
        return nullptr;
    s->nKind = 9;
    s->nType = type;
    s->nTypeIndex = -1;
    s->nStreamNumber = -1;
    s->nStreamId = Media_IsOpeningDetached() ? 0 : Stream_NewId();
    s->dwFlags = STREAMF_FULLDESC;
    s->cbFormatArea = formatBytes;
    uint8_t* area = formatBytes ? reinterpret_cast<uint8_t*>(s + 1) : nullptr;
    // An area too small for the header of its type gets no format pointer, which is why InitAudio
    // and InitVideo test pFormat before they write.
    if (type == MEDIASTREAM_AUDIO && formatBytes >= sizeof(WAVEFORMATEX))
        s->audio.pFormat = reinterpret_cast<WAVEFORMATEX*>(area);
    else if (type == MEDIASTREAM_VIDEO && formatBytes >= sizeof(BITMAPINFOHEADER))
        s->video.pFormat = reinterpret_cast<BITMAPINFO*>(area);
    if (type == MEDIASTREAM_VIDEO) {
        s->video.desc.cbSize = 64;
        s->video.desc.nReserved1 = -1;
        s->video.desc.nCode = -1;
        s->video.desc.dPixelAspect = 1.0;
        s->video.desc.nAlphaType = -1;
    }
    return s;
}

// Buffers go before the list, since the items that hold their pointers are reached through it. The
// list pointer is then cleared, so a second call does nothing.
void Stream_FreeRanges(tMEDIASTREAM* s)
{
    if (!s || !s->pUsedRanges)
        return;
    for (int32_t i = 0; i < s->pUsedRanges->nCount; ++i) {
        tSTREAMRANGE* r = static_cast<tSTREAMRANGE*>(NkList_GetItemAddress(s->pUsedRanges, i));
        if (r && r->pBuffer)
            Mem_Free(r->pBuffer);
    }
    NkList_Destroy(s->pUsedRanges);
    s->pUsedRanges = nullptr;
}

// Drops what ties the stream to its readers but keeps its description, ranges and peaks object, so
// that it can be reopened. Users of the audio interface are stopped first; releasing it before
// them would leave them reading through a pointer the stream no longer holds.
void Stream_ReleaseInterfaces(tMEDIASTREAM* s)
{
    if (!s)
        return;
    if (s->nType == MEDIASTREAM_AUDIO) {
        // Peaks read through the interface: they go with it (a reopened stream builds them again).
        Stream_StopPeaks(s, 0, 1);
        // A loop analysis reading the stream lets go of it.
        Stream_CancelLoopAnalysis(s);
        const tMEDIASERVICES* sv = Media_GetServices();
        if (sv->pfnAudioEngineReleaseMedia)
            sv->pfnAudioEngineReleaseMedia(s);
        SafeRelease(s->audio.pInterface);
        if (s->audio.pLoopResult) {
            Mem_Free(s->audio.pLoopResult);
            s->audio.pLoopResult = nullptr;
        }
        s->audio.bLoopQueued = 0;
    } else if (s->nType == MEDIASTREAM_VIDEO) {
        SafeRelease(s->video.pInterface);
    }
    SafeRelease(s->pObject);
    SafeRelease(s->pProxyReader);
    // With the proxy reader gone the flag must go too; the next Stream_EnsureReaderObject then
    // takes the media's own reader.
    s->dwFlags &= ~STREAMF_PROXY;
}

// Empties the stream but does not free its memory. The interfaces go first, because that step
// stops the peaks whose object is released below.
void Stream_Destruct(tMEDIASTREAM* s)
{
    if (!s)
        return;
    Stream_ReleaseInterfaces(s);
    Stream_FreeRanges(s);
    if (s->nType == MEDIASTREAM_AUDIO) {
        if (s->audio.pPeaks) {
            static_cast<IUnknown*>(s->audio.pPeaks)->Release();
            s->audio.pPeaks = nullptr;
        }
        if (s->audio.loopPcm.pBuffer) {
            Mem_Free(s->audio.loopPcm.pBuffer);
            s->audio.loopPcm.pBuffer = nullptr;
        }
    }
}

// A missing stream counts as offline. Otherwise either the whole media is offline or this stream
// could not be made usable.
int Stream_IsOffline(const tMEDIASTREAM* s)
{
    if (!s)
        return 1;
    return (s->pMedia && (s->pMedia->dwFlags & MEDIAF_OFFLINE)) || (s->dwFlags & STREAMF_UNUSABLE);
}

// Sets the stream up from an open reader. nType and nStreamNumber must already be filled in, since
// they choose the branch and the stream requested. On success the stream owns the reader's object
// and a typed interface; on failure it is marked unusable and failed, and messageId names the text
// to show.
NKRESULT Stream_InitFromReader(tMEDIASTREAM* s, tMEDIA* media, INkFileReader* reader, void* formatRecord,
                               int32_t* messageId)
{
    if (messageId)
        *messageId = 0;
    if (!s || !reader)
        return NK_E_POINTER;
    const tNKFORMATREQUEST* record = static_cast<const tNKFORMATREQUEST*>(formatRecord);
    s->pMedia = media;
    // Pessimistic start: InitAudio and InitVideo clear this flag near their end, so the failure
    // returns before that leave the stream unusable.
    s->dwFlags |= STREAMF_UNUSABLE;
    NKRESULT hr;
    INkMediaStream* object = nullptr;
    if (s->nType == MEDIASTREAM_AUDIO) {
        WAVEFORMATEX file = {};
        // 16 bytes is a PCM header without the trailing cbSize field; the zeroed structure
        // supplies that field. Longer formats are cut to the size of WAVEFORMATEX.
        if (record && record->pFormat && record->cbFormat >= 16)
            memcpy(&file, record->pFormat, record->cbFormat < sizeof(file) ? record->cbFormat : sizeof(file));
        s->audio.wBitsPerSample = file.wBitsPerSample;
        s->audio.bDecodeToPcm = !IsPlainPcm(&file);
        WAVEFORMATEX request = file;
        // Everything that is not plain PCM is requested as 16-bit PCM with the file's channels and
        // sample rate. Six channels at 48000 Hz give blocks of 12 bytes and 576000 bytes per
        // second.
        if (s->audio.bDecodeToPcm) {
            request.wFormatTag = WAVE_FORMAT_PCM;
            request.wBitsPerSample = 16;
            request.nBlockAlign = static_cast<WORD>(2 * file.nChannels);
            request.nAvgBytesPerSec = request.nBlockAlign * file.nSamplesPerSec;
            request.cbSize = 0;
        }
        hr = reader->CheckFormat(s->nStreamNumber, 0, 0, &request);
        if (SUCCEEDED(hr))
            hr = reader->CreateStream(&object, -1, s->nStreamNumber, 0, 0, &request);
        int64_t start = 0;
        if (SUCCEEDED(hr) && object)
            hr = object->GetStart(&start);
        // A call may succeed without delivering an object. GetStart is then skipped, and the case
        // becomes a failure here before the object is used.
        if (SUCCEEDED(hr) && !object)
            hr = NK_E_FAIL;
        if (FAILED(hr)) {
            // The loop's samples belong to a stream that could be opened. The whole record is
            // zeroed so that Stream_Destruct does not free the buffer again.
            if (s->audio.loopPcm.pBuffer) {
                Mem_Free(s->audio.loopPcm.pBuffer);
                memset(&s->audio.loopPcm, 0, sizeof(s->audio.loopPcm));
            }
            // A missing codec gets its own text; other failures share the general one.
            if (messageId)
                *messageId = hr == NK_E_NOCODEC ? IDS_MEDIA_STREAM_NOAUDIOCODEC : IDS_MEDIA_STREAM_ERROR;
        } else {
            s->tStart = start;
            hr = InitAudio(s, object, &request, record);
            if (FAILED(hr) && messageId)
                *messageId = IDS_MEDIA_STREAM_ERROR;
        }
    } else if (s->nType == MEDIASTREAM_VIDEO) {
        // The file's own format is requested, or none at all when there is no record.
        hr = reader->CreateStream(&object, -1, s->nStreamNumber, 0, 0, record ? record->pFormat : nullptr);
        int64_t start = 0;
        if (SUCCEEDED(hr) && object)
            hr = object->GetStart(&start);
        if (SUCCEEDED(hr) && !object)
            hr = NK_E_FAIL;
        if (FAILED(hr)) {
            if (messageId)
                *messageId = hr == NK_E_NOCODEC ? IDS_MEDIA_STREAM_NOVIDEOCODEC : IDS_MEDIA_STREAM_ERROR;
        } else {
            s->tStart = start;
            hr = InitVideo(s, object, record);
            if (FAILED(hr) && messageId)
                *messageId = IDS_MEDIA_STREAM_ERROR;
        }
    } else {
        if (messageId)
            *messageId = IDS_MEDIA_STREAM_UNKNOWN;
        hr = NK_E_UNKNOWNSTREAM;
    }
    if (FAILED(hr)) {
        // The one place where a failed set-up gives up the object, whether GetStart or the type's
        // own set-up failed.
        SafeRelease(object);
        s->dwFlags |= STREAMF_FAILED;
        return hr;
    }
    // An earlier object is replaced only after success. The reference from CreateStream passes to
    // the stream, so none is added.
    SafeRelease(s->pObject);
    s->pObject = object;
    return NK_S_OK;
}

// Rebuilds the reader object after Stream_ReleaseInterfaces, or when it was not set up yet. An
// object already present ends the call at once, even if the typed interface is missing;
// HandOutInterface checks for that case.
NKRESULT Stream_EnsureReaderObject(tMEDIASTREAM* s)
{
    if (!s || !s->pMedia)
        return NK_E_POINTER;
    if (s->pObject)
        return NK_S_OK;
    INkFileReader* reader = nullptr;
    // A stream with a proxy reads from it, as its first audio stream.
    const bool proxy = (s->dwFlags & STREAMF_PROXY) && s->pProxyReader;
    NKRESULT hr = NK_S_OK;
    if (proxy) {
        reader = s->pProxyReader;
        // Balances the Release at the end, which runs for the proxy's reader as well as for the
        // media's.
        reader->AddRef();
    } else {
        hr = Media_GetReader(s->pMedia, &reader);
    }
    if (FAILED(hr))
        return hr;
    // Readers number the stream types differently from the media model, so the type is translated;
    // an unlisted type becomes 0.
    int32_t readerType = s->nType == MEDIASTREAM_AUDIO ? NKFIO_STREAM_AUDIO
                         : s->nType == MEDIASTREAM_VIDEO ? NKFIO_STREAM_VIDEO
                         : s->nType == MEDIASTREAM_TYPE4 ? 4
                         : s->nType == MEDIASTREAM_TYPE5 ? 8
                                                          : 0;
    int32_t number = -1;
    // The stream is looked up by its position among those of its type, and the reader answers with
    // its number in the file.
    hr = reader->GetStreamOfType(proxy ? 0 : s->nTypeIndex, readerType, &number);
    uint8_t format[MEDIA_VIDEOFORMAT_BYTES] = {};
    uint8_t extra[64] = {};
    tNKFORMATREQUEST req = {};
    if (SUCCEEDED(hr)) {
        // The reader is asked twice: first with an empty request, then with the local buffers and
        // their capacities filled in. The format is needed just until the stream is created, so
        // local buffers suffice.
        hr = reader->GetStreamFormat(&req, number, 1);
        if (SUCCEEDED(hr)) {
            req.pFormat = format;
            req.cbFormatCap = sizeof(format);
            req.pExtra = extra;
            req.cbExtraCap = sizeof(extra);
            hr = reader->GetStreamFormat(&req, number, 1);
        }
    }
    INkMediaStream* object = nullptr;
    if (SUCCEEDED(hr)) {
        if (s->nType == MEDIASTREAM_AUDIO) {
            WAVEFORMATEX request;
            memcpy(&request, format, sizeof(request));
            // Other tags than these two are converted to PCM. 8-bit samples stay at 8 bits and
            // other depths become 16, so stereo 32-bit float at 48000 Hz is requested with 4-byte
            // blocks and 192000 bytes per second.
            if (request.wFormatTag != WAVE_FORMAT_PCM && request.wFormatTag != 0xFE02) {
                request.wFormatTag = WAVE_FORMAT_PCM;
                request.wBitsPerSample = request.wBitsPerSample == 8 ? 8 : 16;
                request.nBlockAlign = static_cast<WORD>(request.nChannels * request.wBitsPerSample / 8);
                request.nAvgBytesPerSec = request.nBlockAlign * request.nSamplesPerSec;
                request.cbSize = 0;
            }
            hr = reader->CreateStream(&object, -1, number, 0, 0, &request);
        } else if (s->nType == MEDIASTREAM_VIDEO && !DecompressFull()) {
            // Small frames asked for: uncompressed, 8 bits, the file's size, rows of whole words.
            BITMAPINFOHEADER request;
            memcpy(&request, format, sizeof(request));
            request.biSize = sizeof(request);
            request.biPlanes = 1;
            request.biBitCount = 8;
            request.biCompression = BI_RGB;
            request.biClrUsed = 0;
            request.biClrImportant = 0;
            // At one byte per pixel a row is the width rounded up to a multiple of 4: 718 gives
            // 721 & ~3 = 720, and with 480 rows the image takes 345600 bytes. Signs are removed
            // because a top-down height is negative.
            request.biSizeImage = static_cast<DWORD>(((request.biWidth < 0 ? -request.biWidth : request.biWidth) + 3) &
                                                     ~3) *
                                  static_cast<DWORD>(request.biHeight < 0 ? -request.biHeight : request.biHeight);
            hr = reader->CreateStream(&object, -1, number, 0, 0, &request);
        } else {
            hr = reader->CreateStream(&object, -1, number, 0, 0, nullptr);
        }
    }
    if (SUCCEEDED(hr) && object) {
        // A proxy's number refers to the proxy file. nStreamNumber must go on naming the stream in
        // the media's file, where Stream_GetDataRate and Stream_GetAttributeText use it.
        if (!proxy)
            s->nStreamNumber = number;
        s->pObject = object;
        // A typed interface already cached is kept. A failed query is not reported here; it shows
        // as a null pointer, which HandOutInterface tests.
        if (s->nType == MEDIASTREAM_AUDIO && !s->audio.pInterface)
            object->QueryInterface(IID_INkAudioStream, reinterpret_cast<void**>(&s->audio.pInterface));
        else if (s->nType == MEDIASTREAM_VIDEO && !s->video.pInterface)
            object->QueryInterface(IID_INkVideoStream, reinterpret_cast<void**>(&s->video.pInterface));
    } else if (SUCCEEDED(hr)) {
        hr = NK_E_FAIL;
    }
    reader->Release();
    return hr;
}

NKRESULT Stream_GetReaderObject(tMEDIASTREAM* s, INkMediaStream** out)
{
    if (!out)
        return NK_E_POINTER;
    *out = nullptr;
    NKRESULT hr = Stream_EnsureReaderObject(s);
    if (FAILED(hr))
        return hr;
    // A success above guarantees pObject. The caller gets a reference of its own and must release
    // it.
    s->pObject->AddRef();
    *out = s->pObject;
    return NK_S_OK;
}

namespace {

// The cached interface of a stream of one type, with one added reference; set up when missing.
template <class I>
NKRESULT HandOutInterface(tMEDIASTREAM* s, int32_t type, I* (*cached)(const tMEDIASTREAM*), I** out)
{
    if (!out)
        return NK_E_POINTER;
    *out = nullptr;
    if (!s)
        return NK_E_POINTER;
    if (s->nType != type)
        return NK_E_OTHERSTREAM;
    if (!cached(s)) {
        NKRESULT hr = Stream_EnsureReaderObject(s);
        if (FAILED(hr))
            return hr;
        // Reached with a null interface when the object exists but does not offer the typed one;
        // the caller gets an error rather than a null pointer.
        if (!cached(s))
            return NK_E_FAIL;
    }
    *out = cached(s);
    (*out)->AddRef();
    return NK_S_OK;
}

} // namespace

NKRESULT Stream_GetAudioInterface(tMEDIASTREAM* s, INkAudioStream** out)
{
    // The interface type is spelled out so that the lambda, which captures nothing, can convert to
    // the plain function pointer the template expects.
    return HandOutInterface<INkAudioStream>(
        s, MEDIASTREAM_AUDIO, [](const tMEDIASTREAM* x) { return x->audio.pInterface; }, out);
}

NKRESULT Stream_GetVideoInterface(tMEDIASTREAM* s, INkVideoStream** out)
{
    return HandOutInterface<INkVideoStream>(
        s, MEDIASTREAM_VIDEO, [](const tMEDIASTREAM* x) { return x->video.pInterface; }, out);
}

// Carries settings over to the matching stream of another media, found by type and by position
// within that type.
NKRESULT Media_ApplyStreamSettings(tMEDIA* media, const tMEDIASTREAM* other)
{
    if (!media || !other)
        return NK_E_POINTER;
    tMEDIASTREAM* s = Media_FindNthStream(media, other->nType, other->nTypeIndex);
    if (!s)
        return NK_E_FAIL;
    // Just this one flag is copied; the others describe the state of this stream's own reader and
    // proxy.
    s->dwFlags = (s->dwFlags & ~STREAMF_FULLDESC) | (other->dwFlags & STREAMF_FULLDESC);
    if (s->nType == MEDIASTREAM_VIDEO) {
        // The frame rate is left out, since it comes from this stream's reader or from
        // Stream_SetFrameRate.
        s->video.desc.nCode = other->video.desc.nCode;
        s->video.desc.dPixelAspect = other->video.desc.dPixelAspect;
        s->video.desc.dExtra = other->video.desc.dExtra;
        s->video.desc.nAlphaType = other->video.desc.nAlphaType;
        memcpy(s->video.desc.abAlphaDetail, other->video.desc.abAlphaDetail, sizeof(s->video.desc.abAlphaDetail));
    }
    return NK_S_OK;
}

NKRESULT Stream_SetFrameRate(tMEDIASTREAM* s, double rate)
{
    if (!s)
        return NK_E_POINTER;
    if (s->nType != MEDIASTREAM_VIDEO)
        return NK_S_FALSE;
    // Written as a negation so that NaN is rejected together with zero and negative rates.
    if (!(rate > 0.0))
        return NK_E_INVALIDARG;
    INkVideoStream* video = nullptr;
    NKRESULT hr = Stream_GetVideoInterface(s, &video);
    if (FAILED(hr))
        return hr;
    INkVideoFrameRate* fr = nullptr;
    hr = video->QueryInterface(IID_INkVideoFrameRate, reinterpret_cast<void**>(&fr));
    // fr holds its own reference, so the video interface can be let go before the query's result
    // is examined.
    video->Release();
    if (FAILED(hr) || !fr)
        return FAILED(hr) ? hr : NK_E_FAIL;
    hr = fr->SetFrameRate(rate);
    fr->Release();
    if (FAILED(hr))
        return hr;
    // The description and length change after the reader has accepted the rate, so they stay in
    // step with it. The frame count is fixed and the duration follows: 240 frames last 100000000
    // units of 100 ns at 24 frames per second, and 96000000 at 25.
    s->video.desc.dFrameRate = rate;
    s->tLength = static_cast<int64_t>(floor(static_cast<double>(s->video.nFrameCount) / rate * 1e7 + 0.5));
    return NK_S_OK;
}

NKRESULT Stream_GetDataRate(tMEDIASTREAM* s, int64_t* rate)
{
    if (!s || !rate)
        return NK_E_POINTER;
    INkFileReader* reader = nullptr;
    // Asks the media's reader even when a proxy is attached, so the answer concerns the original
    // file; nStreamNumber is valid there.
    NKRESULT hr = Media_GetReader(s->pMedia, &reader);
    if (FAILED(hr))
        return hr;
    hr = reader->GetStreamDataRate(rate, 8, s->nStreamNumber, 2);
    reader->Release();
    return hr;
}

NKRESULT Stream_GetAttributeText(tMEDIASTREAM* s, wchar_t* buffer, int32_t capacity)
{
    if (!s || !buffer)
        return NK_E_POINTER;
    INkFileReader* reader = nullptr;
    // The text, too, comes from the media's reader and not from a proxy.
    NKRESULT hr = Media_GetReader(s->pMedia, &reader);
    if (FAILED(hr))
        return hr;
    hr = reader->GetAttributeText(buffer, capacity, s->nStreamNumber, 2);
    reader->Release();
    return hr;
}

// Puts the compression code into the first field of the usual media subtype GUID: the code
// 0x34363248, "H264", gives 34363248-0000-0010-8000-00AA00389B71. On failure a non-null id still
// receives GUID_NULL, which InitVideo relies on because it ignores the result.
NKRESULT Stream_GetVideoFormatId(tMEDIASTREAM* s, GUID* id)
{
    if (!id)
        return NK_E_POINTER;
    *id = GUID_NULL;
    if (!s || s->nType != MEDIASTREAM_VIDEO || !s->video.pFormat)
        return NK_E_INVALIDARG;
    // The reader's format object names its format when it has one; otherwise the compression code
    // stands for it, in the form of a media subtype ("DIB " for uncompressed frames).
    const uint32_t code = s->video.pFormat->bmiHeader.biCompression;
    *id = {code == BI_RGB ? 0x20424944u : code, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    return NK_S_OK;
}

// Switches an audio stream to read from a proxy file; number is the position among that file's
// audio streams. The proxy is opened and checked completely through local pointers, so a failure
// leaves the stream's present interfaces as they were.
NKRESULT Stream_AttachProxy(tMEDIASTREAM* s, const wchar_t* path, int32_t number)
{
    if (!s || !path || s->nType != MEDIASTREAM_AUDIO || !s->audio.pFormat)
        return NK_E_POINTER;
    INkFileIOManager* manager = Media_GetFileIOManager();
    if (!manager)
        return NK_E_NOREADER;
    INkFileReader* reader = nullptr;
    NKRESULT hr = manager->OpenReader(path, &reader);
    if (FAILED(hr) || !reader)
        return FAILED(hr) ? hr : NK_E_FAIL;
    int32_t stream = -1;
    INkMediaStream* object = nullptr;
    INkAudioStream* audio = nullptr;
    hr = reader->GetStreamOfType(number, NKFIO_STREAM_AUDIO, &stream);
    if (SUCCEEDED(hr))
        hr = reader->CreateStream(&object, -1, stream, 0, 0, nullptr);
    if (SUCCEEDED(hr) && object)
        hr = object->QueryInterface(IID_INkAudioStream, reinterpret_cast<void**>(&audio));
    else if (SUCCEEDED(hr))
        hr = NK_E_FAIL;
    // A proxy of other samples than the stream's is not used.
    int64_t frames = -1;
    WAVEFORMATEX f = {};
    // Channels, sample rate and bit depth must equal the stored format, and the proxy may be
    // longer than the stream but not shorter. The order matters: audio is valid only if hr
    // succeeded, and the format is compared after GetFormat has filled it.
    if (SUCCEEDED(hr) && (FAILED(audio->GetSampleCount(&frames)) || FAILED(audio->GetFormat(&f, sizeof(f), nullptr)) ||
                          frames < s->audio.nSampleCount || f.nChannels != s->audio.pFormat->nChannels ||
                          f.nSamplesPerSec != s->audio.pFormat->nSamplesPerSec ||
                          f.wBitsPerSample != s->audio.pFormat->wBitsPerSample))
        hr = NK_E_FORMATCONFLICT;
    if (FAILED(hr)) {
        SafeRelease(audio);
        SafeRelease(object);
        reader->Release();
        return hr;
    }
    // From here nothing can fail, so the old references are given up and the three new ones move
    // into the stream without being added to.
    SafeRelease(s->audio.pInterface);
    SafeRelease(s->pObject);
    SafeRelease(s->pProxyReader);
    s->audio.pInterface = audio;
    s->pObject = object;
    s->pProxyReader = reader;
    s->dwFlags = (s->dwFlags | STREAMF_PROXY) & ~(STREAMF_UNUSABLE | STREAMF_FAILED);
    return NK_S_OK;
}

NKRESULT Stream_GetProxyPath(tMEDIASTREAM* s, wchar_t* buffer, int32_t capacity)
{
    if (capacity < 1)
        return NK_E_INVALIDARG;
    // Both the flag and the reader are required, so a stream that reads from its own file gets an
    // error and the buffer is left untouched.
    if (!s || !(s->dwFlags & STREAMF_PROXY) || !s->pProxyReader)
        return NK_E_FAIL;
    return s->pProxyReader->GetFormatDescription(buffer, capacity);
}

// Closes the proxy's reader but keeps the reference and the flag; Stream_ReleaseInterfaces drops
// both later.
NKRESULT Stream_CloseProxy(tMEDIASTREAM* s)
{
    if (!s || !(s->dwFlags & STREAMF_PROXY) || !s->pProxyReader)
        return NK_E_FAIL;
    return s->pProxyReader->Close();
}

// Maps a rate to a time-format number. Fractional rates are matched with a tolerance, because
// files store them rounded: 29.97 is within 0.005 of 30000/1001 and gives 8, and 23.976 gives 18.
// Other fractional rates, such as 59.94, give 1.
int32_t TimeFormat_FromFrameRate(double rate)
{
    double whole = floor(rate);
    if (rate != whole) {
        if (fabs(rate - 29.97002997002997) <= 0.005)
            return 8;
        if (fabs(rate - 23.976023976023974) <= 0.005)
            return 18;
        return 1;
    }
    // Whole rates have to match exactly; 24.001 has already returned 1 above. Whole rates not
    // listed, such as 50 or the 0 of an unknown rate, end at 3.
    if (whole == 24.0)
        return 10;
    if (whole == 25.0)
        return 9;
    if (whole == 30.0)
        return 7;
    if (whole == 75.0)
        return 17;
    return 3;
}
