// The file types that render, their templates and the classes that make their writers. Template 0
// of every type follows the project's formats; the others are fixed. AVI also offers a template
// for each installed video compressor that takes 24-bit frames.
#include "platform/fileio/fio_write_base.h"

#include <vfw.h>
#include <mmreg.h>
#include <msacm.h>

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <mutex>
#include <string>
#include <vector>

namespace fio {

namespace {

const tTEMPLATEDEF kAudioTemplates[] = {
    {L"Project Audio", L"The project's sample rate and bit depth, stereo (six channels with a 5.1 master), PCM.",
     true, 0, 0, 0, false, false, 0, 0, 0, 0, 0, 0},
    {L"44,100 Hz, 16 Bit, Stereo, PCM", L"Audio CD quality: 44,100 Hz, 16-bit, stereo, uncompressed PCM.", true, 44100,
     16, 2, false, false, 0, 0, 0, 0, 0, 0},
    {L"48,000 Hz, 16 Bit, Stereo, PCM", L"48,000 Hz, 16-bit, stereo, uncompressed PCM.", true, 48000, 16, 2, false,
     false, 0, 0, 0, 0, 0, 0},
    {L"48,000 Hz, 24 Bit, Stereo, PCM", L"48,000 Hz, 24-bit, stereo, uncompressed PCM.", true, 48000, 24, 2, false,
     false, 0, 0, 0, 0, 0, 0},
    {L"96,000 Hz, 24 Bit, Stereo, PCM", L"96,000 Hz, 24-bit, stereo, uncompressed PCM.", true, 96000, 24, 2, false,
     false, 0, 0, 0, 0, 0, 0},
    {L"48,000 Hz, 32 Bit Float, Stereo", L"48,000 Hz, 32-bit floating point, stereo.", true, 48000, 32, 2, true, false,
     0, 0, 0, 0, 0, 0},
    {L"44,100 Hz, 16 Bit, Mono, PCM", L"44,100 Hz, 16-bit, mono (left and right mixed), uncompressed PCM.", true, 44100,
     16, 1, false, false, 0, 0, 0, 0, 0, 0},
    {L"48,000 Hz, 24 Bit, 5.1 Surround, PCM", L"48,000 Hz, 24-bit, six channels (L R C LFE Ls Rs), uncompressed PCM.",
     true, 48000, 24, 6, false, false, 0, 0, 0, 0, 0, 0},
    {L"Project Audio, One File per Bus", L"The project's sample rate and bit depth, stereo, PCM: one file for the "
                                         L"master and one for each bus that something feeds, named after the bus.",
     true, 0, 0, 2, false, false, 0, 0, 0, 0, 0, 0, 2},
    {L"Project Audio, Mono, One File per Channel", L"The project's sample rate and bit depth, PCM: one mono file for "
                                                   L"each channel of the master and of every bus that something feeds.",
     true, 0, 0, 1, false, false, 0, 0, 0, 0, 0, 0, 2},
};

const tTEMPLATEDEF kAviTemplates[] = {
    {L"Project Video, Uncompressed", L"The project's frame size and rate, uncompressed 24-bit frames; the project's "
                                     L"audio as 16-bit stereo PCM.",
     true, 0, 16, 2, false, true, 0, 0, 0, 0, 0, 0},
    {L"HD 1080-25p, Uncompressed", L"1920x1080, 25 frames per second, progressive, uncompressed 24-bit frames; "
                                   L"48,000 Hz 16-bit stereo PCM.",
     true, 48000, 16, 2, false, true, 1920, 1080, 25.0, 0, 1.0, 0},
    {L"HD 720-30p, Uncompressed", L"1280x720, 29.970 frames per second, progressive, uncompressed 24-bit frames; "
                                  L"48,000 Hz 16-bit stereo PCM.",
     true, 48000, 16, 2, false, true, 1280, 720, 30000.0 / 1001.0, 0, 1.0, 0},
    {L"PAL 720x576 25i, Uncompressed", L"720x576, 25 frames per second, interlaced (lower field first), pixel aspect "
                                       L"1.0926, uncompressed 24-bit frames; 48,000 Hz 16-bit stereo PCM.",
     true, 48000, 16, 2, false, true, 720, 576, 25.0, 2, 1.0926, 0},
    {L"NTSC 720x480 29.97i, Uncompressed", L"720x480, 29.970 frames per second, interlaced (lower field first), "
                                           L"pixel aspect 0.9091, uncompressed 24-bit frames; 48,000 Hz 16-bit stereo PCM.",
     true, 48000, 16, 2, false, true, 720, 480, 30000.0 / 1001.0, 2, 0.9091, 0},
    {L"Project Video, Uncompressed, No Audio", L"The project's frame size and rate, uncompressed 24-bit frames, "
                                               L"no audio stream.",
     false, 0, 0, 0, false, true, 0, 0, 0, 0, 0, 0},
};

struct tTYPEDEF {
    const wchar_t* description;
    const wchar_t* identifier;
    const wchar_t* pattern;
    const CLSID* clsid;
    uint32_t flags;
    tWRITERKIND kind;
};

const tTYPEDEF kTypes[] = {
    {L"WAV Audio", L"wav", L"*.wav", &CLSID_NkWaveWriter, NKFIO_WRITES_AUDIO, WRITER_WAV},
    {L"Wave64 Audio", L"w64", L"*.w64", &CLSID_NkWave64Writer, NKFIO_WRITES_AUDIO, WRITER_WAVE64},
    {L"AVI Video", L"avi", L"*.avi", &CLSID_NkAviWriter, NKFIO_WRITES_AUDIO | NKFIO_WRITES_VIDEO, WRITER_AVI},
};
const int32_t kTypeCount = static_cast<int32_t>(sizeof(kTypes) / sizeof(kTypes[0]));

// A template made for an installed compressor keeps its texts (and an audio compressor's format)
// here.
struct tOWNEDTEMPLATE {
    tTEMPLATEDEF def;
    std::wstring name, description;
    std::vector<uint8_t> audioCodec;
};

struct tTYPESTATE {
    WAVEFORMATEX audio = {};
    BITMAPINFOHEADER video = {};
    uint8_t timing[64] = {};
    bool haveAudio = false, haveVideo = false, haveTiming = false;
    int32_t outputs = 0;
    int32_t selected = 0;
    std::wstring remembered;
    std::vector<tTEMPLATEDEF> templates;
    std::vector<tOWNEDTEMPLATE> owned;
};

// What a template comes to with the project's formats filled in.
struct tRESOLVED {
    bool audio, video;
    uint32_t rate;
    uint16_t bits, channels;
    bool floating;
    int32_t width, height;
    double frameRate, pixelAspect;
    int32_t fieldOrder;
    uint32_t codec;
    int32_t splitCount;
    const WAVEFORMATEX* audioCodec;
};

void MakeTiming(uint8_t out[64], double rate, int32_t fieldOrder, double aspect)
{
    memset(out, 0, 64);
    int32_t words[4] = {64, -1, 0, fieldOrder};
    memcpy(out, words, 16);
    memcpy(out + 16, &rate, 8);
    memcpy(out + 24, &aspect, 8);
    const int32_t alpha = 0;
    memcpy(out + 40, &alpha, 4);
}

double TimingRate(const uint8_t* t)
{
    double v;
    memcpy(&v, t + 16, 8);
    return v;
}

double TimingAspect(const uint8_t* t)
{
    double v;
    memcpy(&v, t + 24, 8);
    return v;
}

int32_t TimingField(const uint8_t* t)
{
    int32_t v;
    memcpy(&v, t + 12, 4);
    return v;
}

// Installed compressors that take 24-bit frames of a common size.
void AddCompressorTemplates(tTYPESTATE* s)
{
    BITMAPINFOHEADER in = {};
    in.biSize = sizeof(in);
    in.biWidth = 320;
    in.biHeight = 240;
    in.biPlanes = 1;
    in.biBitCount = 24;
    in.biCompression = BI_RGB;
    in.biSizeImage = 320 * 240 * 3;
    for (DWORD i = 0; i < 64; ++i) {
        ICINFO info = {};
        info.dwSize = sizeof(info);
        if (!ICInfo(ICTYPE_VIDEO, i, &info))
            break;
        HIC hic = ICOpen(ICTYPE_VIDEO, info.fccHandler, ICMODE_COMPRESS);
        if (!hic)
            continue;
        ICINFO got = {};
        got.dwSize = sizeof(got);
        const bool named = ICGetInfo(hic, &got, sizeof(got)) != 0;
        const bool takes = ICCompressQuery(hic, &in, nullptr) == ICERR_OK;
        ICClose(hic);
        if (!takes)
            continue;
        tOWNEDTEMPLATE t;
        const wchar_t* codec = named && got.szDescription[0] ? got.szDescription : L"Installed compressor";
        t.name = std::wstring(L"Project Video, ") + codec;
        t.description = std::wstring(L"The project's frame size and rate, compressed with ") + codec +
                        L"; the project's audio as 16-bit stereo PCM.";
        t.def = kAviTemplates[0];
        t.def.codec = info.fccHandler;
        s->owned.push_back(t);
    }
}

struct tACMTAG {
    DWORD tag;
    std::wstring name;
};

BOOL CALLBACK CollectTag(HACMDRIVERID, LPACMFORMATTAGDETAILSW details, DWORD_PTR instance, DWORD)
{
    auto* tags = reinterpret_cast<std::vector<tACMTAG>*>(instance);
    const DWORD tag = details->dwFormatTag;
    if (tag == WAVE_FORMAT_PCM || tag == WAVE_FORMAT_IEEE_FLOAT || tag == WAVE_FORMAT_EXTENSIBLE)
        return TRUE;
    for (const tACMTAG& t : *tags)
        if (t.tag == tag)
            return TRUE;
    tags->push_back({tag, details->szFormatTag});
    return TRUE;
}

// Installed audio compressors that encode 16-bit PCM: a WAV template for each, at the format the
// compressor suggests for 44,100 Hz stereo (some only take other rates or mono).
void AddAcmTemplates(tTYPESTATE* s)
{
    DWORD maxFormat = 0;
    if (acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &maxFormat) != 0 || maxFormat < sizeof(WAVEFORMATEX))
        return;
    std::vector<tACMTAG> tags;
    ACMFORMATTAGDETAILSW details = {};
    details.cbStruct = sizeof(details);
    acmFormatTagEnumW(nullptr, &details, CollectTag, reinterpret_cast<DWORD_PTR>(&tags), 0);
    for (const tACMTAG& t : tags) {
        WAVEFORMATEX pcm = {WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
        std::vector<uint8_t> bytes(maxFormat, 0);
        WAVEFORMATEX* dst = reinterpret_cast<WAVEFORMATEX*>(bytes.data());
        dst->wFormatTag = static_cast<WORD>(t.tag);
        if (acmFormatSuggest(nullptr, &pcm, dst, maxFormat, ACM_FORMATSUGGESTF_WFORMATTAG) != 0)
            continue;
        // The PCM the compressor takes for that format.
        pcm.nChannels = dst->nChannels;
        pcm.nSamplesPerSec = dst->nSamplesPerSec;
        pcm.nBlockAlign = static_cast<WORD>(2 * pcm.nChannels);
        pcm.nAvgBytesPerSec = pcm.nBlockAlign * pcm.nSamplesPerSec;
        if (!pcm.nChannels || pcm.nChannels > 2 || !pcm.nSamplesPerSec ||
            acmStreamOpen(nullptr, nullptr, &pcm, dst, nullptr, 0, 0, ACM_STREAMOPENF_QUERY | ACM_STREAMOPENF_NONREALTIME) != 0)
            continue;
        bytes.resize(sizeof(WAVEFORMATEX) + dst->cbSize);
        tOWNEDTEMPLATE o;
        wchar_t rate[64];
        _snwprintf(rate, 64, L"%u,%03u Hz, %ls", static_cast<unsigned>(pcm.nSamplesPerSec / 1000),
                   static_cast<unsigned>(pcm.nSamplesPerSec % 1000), pcm.nChannels == 1 ? L"Mono" : L"Stereo");
        rate[63] = 0;
        o.name = t.name + L", " + rate;
        o.description = std::wstring(L"The mix at ") + rate + L", compressed by the installed " + t.name +
                        L" codec (" + std::to_wstring(dst->nAvgBytesPerSec * 8 / 1000) + L" kbit/s).";
        o.def = kAudioTemplates[1];
        o.def.rate = pcm.nSamplesPerSec;
        o.def.bits = 16;
        o.def.channels = pcm.nChannels;
        o.audioCodec = std::move(bytes);
        s->owned.push_back(std::move(o));
    }
}

// The owned templates join the type's list once every one was made (their texts do not move again).
void ListOwned(tTYPESTATE* s)
{
    for (tOWNEDTEMPLATE& t : s->owned) {
        t.def.name = t.name.c_str();
        t.def.description = t.description.c_str();
        t.def.audioCodec = t.audioCodec.empty() ? nullptr : reinterpret_cast<const WAVEFORMATEX*>(t.audioCodec.data());
        s->templates.push_back(t.def);
    }
}

class CRenderTypes;

class CWriteClass final : public CUnknownImpl<INkWriteFileClass> {
public:
    CWriteClass(CRenderTypes* owner, int32_t type);
    ~CWriteClass() override;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        static const IID* const ids[] = {&IID_INkWriteFileClass};
        return AnswerQuery(iid, out, ids, 1);
    }
    HRESULT STDMETHODCALLTYPE GetTypeIndex(int32_t* index) override { return NkFio_Put(index, m_type); }
    HRESULT STDMETHODCALLTYPE GetClassId(CLSID* clsid) override { return NkFio_Put(clsid, *kTypes[m_type].clsid); }
    HRESULT STDMETHODCALLTYPE GetStreamFlags(uint32_t* flags) override { return NkFio_Put(flags, kTypes[m_type].flags); }
    // WAV files keep markers, regions and texts.
    HRESULT STDMETHODCALLTYPE GetAttributes(uint32_t* attributes) override
    {
        return NkFio_Put(attributes, kTypes[m_type].kind == WRITER_WAV ? static_cast<uint32_t>(NKFIO_ATTR_MARKERS) : 0u);
    }
    HRESULT STDMETHODCALLTYPE CreateWriter(INkFileWriter** out) override;
    HRESULT STDMETHODCALLTYPE GetTemplateRecord(tNKTEMPLATERECORD** out) override;
    HRESULT STDMETHODCALLTYPE FreeTemplateRecord(tNKTEMPLATERECORD* record) override
    {
        if (!record)
            return S_OK;
        delete record->pAudio;
        delete record->pVideo;
        delete record;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AllowsCustomTemplates() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE HasAboutBox() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ShowAbout(HWND owner) override
    {
        wchar_t text[400];
        _snwprintf(text, 400, L"%ls (%ls)\n\nWritten by the built-in file-format layer.", kTypes[m_type].description,
                   kTypes[m_type].pattern);
        text[399] = 0;
        MessageBoxW(owner, text, kTypes[m_type].description, MB_OK | MB_ICONINFORMATION);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPatterns(wchar_t* buffer, int32_t capacity) override
    {
        return Text_Copy(buffer, capacity, kTypes[m_type].pattern);
    }
    HRESULT STDMETHODCALLTYPE GetDescription(wchar_t* buffer, int32_t capacity) override
    {
        return Text_Copy(buffer, capacity, kTypes[m_type].description);
    }
    HRESULT STDMETHODCALLTYPE GetIdentifier(wchar_t* buffer, int32_t capacity) override
    {
        return Text_Copy(buffer, capacity, kTypes[m_type].identifier);
    }

private:
    CRenderTypes* m_owner;
    int32_t m_type;
};

class CRenderTypes final : public CUnknownImpl<INkFileIORender> {
public:
    CRenderTypes()
    {
        for (int32_t t = 0; t < kTypeCount; ++t) {
            tTYPESTATE& s = m_types[t];
            if (kTypes[t].kind == WRITER_AVI)
                s.templates.assign(std::begin(kAviTemplates), std::end(kAviTemplates));
            else
                s.templates.assign(std::begin(kAudioTemplates), std::end(kAudioTemplates));
        }
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        static const IID* const ids[] = {&IID_INkFileIORender};
        return AnswerQuery(iid, out, ids, 1);
    }
    HRESULT STDMETHODCALLTYPE GetTypeCount(int32_t* count) override { return NkFio_Put(count, kTypeCount); }
    HRESULT STDMETHODCALLTYPE GetClass(int32_t type, INkWriteFileClass** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (type < 0 || type >= kTypeCount)
            return E_INVALIDARG;
        *out = new (std::nothrow) CWriteClass(this, type);
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE FindClass(REFCLSID clsid, INkWriteFileClass** out) override
    {
        if (out)
            *out = nullptr;
        for (int32_t t = 0; t < kTypeCount; ++t)
            if (IsEqualCLSID(clsid, *kTypes[t].clsid))
                return GetClass(t, out);
        return NKFIO_E_NOTINSTALLED;
    }
    HRESULT STDMETHODCALLTYPE FindClassByText(const wchar_t* text, INkWriteFileClass** out) override
    {
        if (out)
            *out = nullptr;
        if (!text)
            return E_POINTER;
        while (*text == L' ' || *text == L'\t')
            ++text;
        const wchar_t* ext = text;
        if (ext[0] == L'*')
            ++ext;
        if (ext[0] == L'.')
            ++ext;
        for (int32_t t = 0; t < kTypeCount; ++t)
            if (_wcsicmp(ext, kTypes[t].identifier) == 0 || _wcsicmp(text, kTypes[t].description) == 0)
                return GetClass(t, out);
        return NKFIO_E_NOTINSTALLED;
    }
    HRESULT STDMETHODCALLTYPE SetProjectFormats(int32_t type, const WAVEFORMATEX* audio, const BITMAPINFOHEADER* video,
                                                const void* videoFormat64, int32_t videoOutputs) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        tTYPESTATE* s = State(type);
        if (!s)
            return E_INVALIDARG;
        s->haveAudio = audio != nullptr;
        if (audio)
            s->audio = *audio;
        s->haveVideo = video && video->biWidth > 0 && video->biHeight != 0;
        if (s->haveVideo)
            s->video = *video;
        s->haveTiming = videoFormat64 != nullptr;
        if (videoFormat64)
            memcpy(s->timing, videoFormat64, 64);
        s->outputs = videoOutputs;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTemplateCount(int32_t type, int32_t* count) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        tTYPESTATE* s = State(type);
        if (!s)
            return E_INVALIDARG;
        return NkFio_Put(count, static_cast<int32_t>(s->templates.size()));
    }
    HRESULT STDMETHODCALLTYPE SelectTemplate(int32_t type, int32_t index) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        tTYPESTATE* s = State(type);
        if (!s || index < 0 || index >= static_cast<int32_t>(s->templates.size()))
            return E_INVALIDARG;
        s->selected = index;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSelectedTemplate(int32_t type, int32_t* index) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        tTYPESTATE* s = State(type);
        if (!s)
            return E_INVALIDARG;
        return NkFio_Put(index, s->selected);
    }
    HRESULT STDMETHODCALLTYPE GetTemplateName(int32_t type, int32_t index, wchar_t* buffer, int32_t capacity) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const tTEMPLATEDEF* d = Template(type, index);
        return d ? Text_Copy(buffer, capacity < 260 ? capacity : 260, d->name) : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE GetTemplateDescription(int32_t type, int32_t index, wchar_t* buffer,
                                                     int32_t capacity) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const tTEMPLATEDEF* d = Template(type, index);
        return d ? Text_Copy(buffer, capacity < 1024 ? capacity : 1024, d->description) : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE GetTemplateSize(int32_t type, int32_t index, uint32_t* bytes) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return Template(type, index) ? NkFio_Put(bytes, static_cast<uint32_t>(sizeof(tTEMPLATEDEF))) : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE GetTemplateAttribute(int32_t type, int32_t index, int32_t id, void* out,
                                                   uint32_t size) override
    {
        if (!out)
            return E_POINTER;
        std::lock_guard<std::mutex> lock(m_lock);
        tRESOLVED r;
        if (!Resolve(type, index, &r))
            return E_INVALIDARG;
        int32_t value = 0;
        switch (id) {
        case NKFIO_TATTR_CHANNELLAYOUT:
            value = !r.audio ? 0 : r.channels == 1 ? 1 : r.channels == 6 ? 63 : 3;
            break;
        case NKFIO_TATTR_AUDIO: value = r.audio ? 1 : 0; break;
        case NKFIO_TATTR_VIDEO: value = r.video ? 1 : 0; break;
        case NKFIO_TATTR_WIDTH: value = r.video ? r.width : 0; break;
        case NKFIO_TATTR_HEIGHT: value = r.video ? r.height : 0; break;
        case NKFIO_TATTR_VIDEOFORMAT:
            if (size < 64 || !r.video)
                return E_INVALIDARG;
            MakeTiming(static_cast<uint8_t*>(out), r.frameRate, r.fieldOrder, r.pixelAspect);
            return S_OK;
        default: return E_INVALIDARG;
        }
        if (size < sizeof(value))
            return E_INVALIDARG;
        memcpy(out, &value, sizeof(value));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RememberTemplate(int32_t type, const wchar_t* name) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        tTYPESTATE* s = State(type);
        if (!s)
            return E_INVALIDARG;
        s->remembered = name ? name : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetRememberedTemplate(int32_t type, wchar_t* buffer, int32_t capacity) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        tTYPESTATE* s = State(type);
        return s ? Text_Copy(buffer, capacity, s->remembered.c_str()) : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE FindTemplate(int32_t type, const wchar_t* name, int32_t* index) override
    {
        if (!index)
            return E_POINTER;
        *index = -1;
        std::lock_guard<std::mutex> lock(m_lock);
        tTYPESTATE* s = State(type);
        if (!s || !name)
            return E_INVALIDARG;
        for (size_t i = 0; i < s->templates.size(); ++i)
            if (wcscmp(s->templates[i].name, name) == 0) {
                *index = static_cast<int32_t>(i);
                return S_OK;
            }
        return S_FALSE;
    }

    // For the classes.
    HRESULT MakeRecord(int32_t type, tNKTEMPLATERECORD** out);
    HRESULT MakeWriter(int32_t type, INkFileWriter** out);

private:
    tTYPESTATE* State(int32_t type)
    {
        if (type < 0 || type >= kTypeCount)
            return nullptr;
        tTYPESTATE* s = &m_types[type];
        if (kTypes[type].kind == WRITER_AVI && !m_compressorsListed) {
            m_compressorsListed = true;
            AddCompressorTemplates(s);
            ListOwned(s);
        }
        if (kTypes[type].kind == WRITER_WAV && !m_audioCompressorsListed) {
            m_audioCompressorsListed = true;
            AddAcmTemplates(s);
            ListOwned(s);
        }
        return s;
    }
    const tTEMPLATEDEF* Template(int32_t type, int32_t index)
    {
        tTYPESTATE* s = State(type);
        if (!s || index < 0 || index >= static_cast<int32_t>(s->templates.size()))
            return nullptr;
        return &s->templates[static_cast<size_t>(index)];
    }
    bool Resolve(int32_t type, int32_t index, tRESOLVED* r)
    {
        const tTEMPLATEDEF* d = Template(type, index);
        if (!d)
            return false;
        const tTYPESTATE& s = m_types[type];
        r->audio = d->audio;
        r->video = d->video;
        r->floating = d->floating;
        r->rate = d->rate ? d->rate : (s.haveAudio && s.audio.nSamplesPerSec ? s.audio.nSamplesPerSec : 48000);
        uint16_t bits = d->bits ? d->bits : (s.haveAudio ? s.audio.wBitsPerSample : 16);
        if (!d->bits) {
            // The project's depth as the render writes it: 16 or 24-bit integers, or 32-bit floats.
            if (bits >= 32) {
                bits = 32;
                r->floating = true;
            } else if (bits > 16) {
                bits = 24;
            } else {
                bits = 16;
            }
        }
        r->bits = bits;
        r->channels = d->channels ? d->channels : (s.haveAudio && s.audio.nChannels == 6 ? 6 : 2);
        r->width = d->width ? d->width : (s.haveVideo ? s.video.biWidth : 640);
        r->height = d->height ? d->height : (s.haveVideo ? (s.video.biHeight < 0 ? -s.video.biHeight : s.video.biHeight) : 480);
        r->frameRate = d->frameRate > 0 ? d->frameRate : (s.haveTiming && TimingRate(s.timing) > 0 ? TimingRate(s.timing) : 25.0);
        r->pixelAspect = d->pixelAspect > 0 ? d->pixelAspect
                                            : (s.haveTiming && TimingAspect(s.timing) > 0 ? TimingAspect(s.timing) : 1.0);
        r->fieldOrder = d->frameRate > 0 ? d->fieldOrder : (s.haveTiming ? TimingField(s.timing) : 0);
        r->codec = d->codec;
        r->splitCount = d->splitCount;
        r->audioCodec = d->audioCodec;
        return true;
    }

    std::mutex m_lock;
    tTYPESTATE m_types[kTypeCount];
    bool m_compressorsListed = false;
    bool m_audioCompressorsListed = false;
};

HRESULT CRenderTypes::MakeRecord(int32_t type, tNKTEMPLATERECORD** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    std::lock_guard<std::mutex> lock(m_lock);
    tTYPESTATE* s = State(type);
    tRESOLVED r;
    if (!s || !Resolve(type, s->selected, &r))
        return E_INVALIDARG;
    tNKTEMPLATERECORD* rec = new (std::nothrow) tNKTEMPLATERECORD{};
    if (!rec)
        return E_OUTOFMEMORY;
    if (r.audio) {
        rec->pAudio = new (std::nothrow) tNKAUDIOTEMPLATE{};
        if (!rec->pAudio) {
            delete rec;
            return E_OUTOFMEMORY;
        }
        WAVEFORMATEX& f = rec->pAudio->format;
        f.wFormatTag = r.floating ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
        f.nChannels = r.channels;
        f.nSamplesPerSec = r.rate;
        f.wBitsPerSample = r.bits;
        f.nBlockAlign = static_cast<WORD>(r.channels * r.bits / 8);
        f.nAvgBytesPerSec = f.nBlockAlign * r.rate;
        f.cbSize = 0;
        rec->pAudio->nSplitCount = r.splitCount;
    }
    if (r.video) {
        rec->pVideo = new (std::nothrow) tNKVIDEOTEMPLATE{};
        if (!rec->pVideo) {
            delete rec->pAudio;
            delete rec;
            return E_OUTOFMEMORY;
        }
        tNKVIDEOTEMPLATE* v = rec->pVideo;
        v->nStreams = 1;
        BITMAPINFOHEADER& h = v->header[0];
        h.biSize = sizeof(h);
        h.biWidth = r.width;
        h.biHeight = r.height;
        h.biPlanes = 1;
        h.biBitCount = 24;
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>(((r.width * 24 + 31) / 32) * 4 * r.height);
        v->header[1] = h;
        MakeTiming(v->format[0], r.frameRate, r.fieldOrder, r.pixelAspect);
        memcpy(v->format[1], v->format[0], 64);
    }
    *out = rec;
    return S_OK;
}

HRESULT CRenderTypes::MakeWriter(int32_t type, INkFileWriter** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    std::lock_guard<std::mutex> lock(m_lock);
    tTYPESTATE* s = State(type);
    tRESOLVED r;
    if (!s || !Resolve(type, s->selected, &r))
        return E_INVALIDARG;
    tWRITERCHOICE choice = {kTypes[type].kind, r.codec, 0, r.audioCodec};
    return Writer_Create(choice, out);
}

CWriteClass::CWriteClass(CRenderTypes* owner, int32_t type) : m_owner(owner), m_type(type)
{
    m_owner->AddRef();
}

CWriteClass::~CWriteClass()
{
    m_owner->Release();
}

HRESULT STDMETHODCALLTYPE CWriteClass::CreateWriter(INkFileWriter** out)
{
    return m_owner->MakeWriter(m_type, out);
}

HRESULT STDMETHODCALLTYPE CWriteClass::GetTemplateRecord(tNKTEMPLATERECORD** out)
{
    return m_owner->MakeRecord(m_type, out);
}

} // namespace

HRESULT Writer_Create(const tWRITERCHOICE& choice, INkFileWriter** out)
{
    switch (choice.kind) {
    case WRITER_WAV: return PcmWriter_Create(false, choice.audioCodec, out);
    case WRITER_WAVE64: return PcmWriter_Create(true, nullptr, out);
    case WRITER_AVI: return AviWriter_Create(choice.codec, choice.quality, out);
    }
    return E_INVALIDARG;
}

HRESULT RenderTypes_Create(INkFileIORender** out)
{
    if (!out)
        return E_POINTER;
    *out = new (std::nothrow) CRenderTypes();
    return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace fio
