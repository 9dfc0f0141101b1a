#include "avi_fixtures.h"

#include "media_fixtures.h"

#include <mmreg.h>
#include <msacm.h>
#include <string.h>

namespace fixtures {

namespace {

const uint32_t kSuperSlots = 64;   // super index entries reserved per stream

void Put64(std::vector<uint8_t>& b, uint64_t v)
{
    Put32(b, static_cast<uint32_t>(v));
    Put32(b, static_cast<uint32_t>(v >> 32));
}

// Opens a chunk (or a list with its type): the size is filled in by Close.
size_t Open(std::vector<uint8_t>& b, const char* id, const char* type = nullptr)
{
    PutId(b, id);
    const size_t at = b.size();
    Put32(b, 0);
    if (type)
        PutId(b, type);
    return at;
}

void Close(std::vector<uint8_t>& b, size_t sizeAt)
{
    Poke32(b, sizeAt, static_cast<uint32_t>(b.size() - sizeAt - 4));
    if (b.size() & 1)
        b.push_back(0);
}

std::string StreamId(uint32_t stream, const char* kind)
{
    std::string id;
    id += static_cast<char>('0' + stream / 10);
    id += static_cast<char>('0' + stream % 10);
    id += kind;
    return id;
}

struct Entry {
    uint64_t header;   // of the data chunk
    uint32_t size;
};

uint16_t BlockAlignOf(const AviAudioSpec& a)
{
    return a.blockAlign ? a.blockAlign : static_cast<uint16_t>(a.channels * a.bits / 8);
}

} // namespace

namespace {

template <class I>
I* StreamOf(INkFileReader* reader, int32_t type, int32_t index, const void* request, HRESULT* hr)
{
    INkMediaStream* obj = nullptr;
    I* s = nullptr;
    const HRESULT got = reader->CreateStream(&obj, type, index, 0, 0, request);
    if (hr)
        *hr = got;
    if (SUCCEEDED(got) && obj) {
        obj->QueryInterface(type == NKFIO_STREAM_AUDIO ? IID_INkAudioStream : IID_INkVideoStream,
                            reinterpret_cast<void**>(&s));
        obj->Release();
    }
    return s;
}

} // namespace

INkVideoStream* VideoStreamOf(INkFileReader* reader, int32_t index, HRESULT* hr)
{
    return StreamOf<INkVideoStream>(reader, NKFIO_STREAM_VIDEO, index, nullptr, hr);
}

INkAudioStream* AudioStreamOf(INkFileReader* reader, int32_t index, const WAVEFORMATEX* request, HRESULT* hr)
{
    return StreamOf<INkAudioStream>(reader, NKFIO_STREAM_AUDIO, index, request, hr);
}

std::vector<uint8_t> ReadAllSamples(INkAudioStream* a, int32_t step, bool* failed)
{
    if (failed)
        *failed = false;
    WAVEFORMATEX f = {};
    a->GetFormat(&f, sizeof(f), nullptr);
    int64_t count = 0;
    a->GetSampleCount(&count);
    std::vector<uint8_t> out(static_cast<size_t>(count) * f.nBlockAlign);
    for (int64_t at = 0; at < count; at += step) {
        int32_t got = 0;
        const HRESULT hr = a->ReadSamples(at, &out[static_cast<size_t>(at) * f.nBlockAlign], step, &got);
        if (FAILED(hr) || got != (count - at < step ? count - at : step)) {
            if (failed)
                *failed = true;
            return {};
        }
    }
    return out;
}

void Poke32(std::vector<uint8_t>& bytes, uint64_t at, uint32_t value)
{
    memcpy(&bytes[static_cast<size_t>(at)], &value, 4);
}

void Poke64(std::vector<uint8_t>& bytes, uint64_t at, uint64_t value)
{
    memcpy(&bytes[static_cast<size_t>(at)], &value, 8);
}

uint32_t Peek32(const std::vector<uint8_t>& bytes, uint64_t at)
{
    uint32_t v;
    memcpy(&v, &bytes[static_cast<size_t>(at)], 4);
    return v;
}

std::vector<uint8_t> OdmlFrame(const OdmlSpec& spec, uint32_t n)
{
    const uint32_t row = ((static_cast<uint32_t>(spec.width) * 3 + 3) / 4) * 4;
    std::vector<uint8_t> f(static_cast<size_t>(row) * spec.height);
    for (size_t i = 0; i < f.size(); ++i)
        f[i] = static_cast<uint8_t>(n * 37 + i * 7 + (i >> 8));
    return f;
}

std::vector<uint8_t> PcmPattern(uint32_t frames, uint16_t channels, uint16_t bits, uint32_t seed)
{
    std::vector<uint8_t> b;
    const uint32_t bytes = bits / 8;
    b.reserve(static_cast<size_t>(frames) * channels * bytes);
    uint32_t x = seed * 2654435761u + 1;
    for (uint32_t f = 0; f < frames; ++f)
        for (uint16_t c = 0; c < channels; ++c) {
            x = x * 1664525u + 1013904223u;
            for (uint32_t k = 0; k < bytes; ++k)
                b.push_back(static_cast<uint8_t>(x >> (8 + 5 * k)));
        }
    return b;
}

OdmlLayout WriteOdmlAvi(const std::wstring& path, const OdmlSpec& s)
{
    const uint32_t streams = 1 + static_cast<uint32_t>(s.audio.size());
    const uint32_t frameBytes = static_cast<uint32_t>(OdmlFrame(s, 0).size());
    OdmlLayout layout;
    layout.indx.resize(streams);
    layout.ix.resize(streams);
    layout.chunks.resize(streams);
    std::vector<uint8_t> b;
    layout.riffs.push_back(0);
    size_t riff = Open(b, "RIFF", "AVI ");
    size_t hdrl = Open(b, "LIST", "hdrl");
    size_t avih = Open(b, "avih");
    Put32(b, 1000000 / s.rate);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, s.idx1 ? 0x10 : 0);
    const size_t totalFramesAt = b.size();
    Put32(b, s.frames);
    Put32(b, 0);
    Put32(b, streams);
    Put32(b, frameBytes);
    Put32(b, static_cast<uint32_t>(s.width));
    Put32(b, static_cast<uint32_t>(s.height));
    for (int i = 0; i < 4; ++i)
        Put32(b, 0);
    Close(b, avih);
    auto superIndex = [&](uint32_t stream, const std::string& chunkId) {
        if (!s.superIndex)
            return;
        const size_t at = Open(b, "indx");
        layout.indx[stream] = b.size();
        Put16(b, 4);
        b.push_back(0);
        b.push_back(0);   // AVI_INDEX_OF_INDEXES
        Put32(b, 0);      // entries in use, filled in at the end
        PutId(b, chunkId.c_str());
        for (int i = 0; i < 3; ++i)
            Put32(b, 0);
        for (uint32_t i = 0; i < kSuperSlots * 4; ++i)
            Put32(b, 0);
        Close(b, at);
    };
    // The video stream.
    {
        size_t strl = Open(b, "LIST", "strl");
        size_t strh = Open(b, "strh");
        PutId(b, "vids");
        Put32(b, 0);
        Put32(b, 0);
        Put32(b, 0);
        Put32(b, 0);
        Put32(b, 1);
        Put32(b, s.rate);
        Put32(b, s.videoStart);
        Put32(b, s.frames);
        Put32(b, frameBytes);
        Put32(b, 0xFFFFFFFFu);
        Put32(b, 0);
        Put32(b, 0);
        Put16(b, static_cast<uint16_t>(s.width));
        Put16(b, static_cast<uint16_t>(s.height));
        Close(b, strh);
        size_t strf = Open(b, "strf");
        Put32(b, 40);
        Put32(b, static_cast<uint32_t>(s.width));
        Put32(b, static_cast<uint32_t>(s.height));
        Put16(b, 1);
        Put16(b, 24);
        Put32(b, 0);
        Put32(b, frameBytes);
        for (int i = 0; i < 4; ++i)
            Put32(b, 0);
        Close(b, strf);
        superIndex(0, "00db");
        Close(b, strl);
    }
    for (uint32_t a = 0; a < s.audio.size(); ++a) {
        const AviAudioSpec& au = s.audio[a];
        const uint16_t align = BlockAlignOf(au);
        size_t strl = Open(b, "LIST", "strl");
        size_t strh = Open(b, "strh");
        PutId(b, "auds");
        Put32(b, 0);
        Put32(b, 0);
        Put32(b, 0);
        Put32(b, 0);
        Put32(b, align);
        Put32(b, au.rate * align);
        Put32(b, au.start);
        Put32(b, static_cast<uint32_t>(au.data.size() / align));
        Put32(b, 0);
        Put32(b, 0xFFFFFFFFu);
        Put32(b, align);
        Put32(b, 0);
        Put32(b, 0);
        Close(b, strh);
        size_t strf = Open(b, "strf");
        Put16(b, au.tag);
        Put16(b, au.channels);
        Put32(b, au.rate);
        Put32(b, au.rate * align);
        Put16(b, align);
        Put16(b, au.bits);
        Put16(b, static_cast<uint16_t>(au.extra.size()));
        b.insert(b.end(), au.extra.begin(), au.extra.end());
        Close(b, strf);
        superIndex(a + 1, StreamId(a + 1, "wb"));
        Close(b, strl);
    }
    if (s.riffBytes) {
        size_t odml = Open(b, "LIST", "odml");
        size_t dmlh = Open(b, "dmlh");
        Put32(b, s.frames);
        for (int i = 0; i < 61; ++i)
            Put32(b, 0);
        Close(b, dmlh);
        Close(b, odml);
    }
    Close(b, hdrl);

    size_t movi = Open(b, "LIST", "movi");
    uint64_t moviType = movi + 4;
    std::vector<std::vector<Entry>> riffEntries(streams);   // this RIFF's chunks, for its ix##
    std::vector<Entry> firstRiff;                           // with their stream, for idx1
    std::vector<uint32_t> firstRiffStream;
    std::vector<size_t> audioDone(s.audio.size(), 0);
    uint32_t framesInFirst = 0;
    struct SuperEntry {
        uint64_t at;
        uint32_t size, duration;
    };
    std::vector<std::vector<SuperEntry>> supers(streams);
    bool inFirst = true;

    auto writeIx = [&]() {
        if (!s.superIndex)
            return;
        for (uint32_t st = 0; st < streams; ++st) {
            const std::string chunkId = st == 0 ? "00db" : StreamId(st, "wb");
            const uint64_t at = b.size();
            size_t ix = Open(b, ("ix" + StreamId(st, "")).c_str());
            Put16(b, 2);
            b.push_back(0);
            b.push_back(1);   // AVI_INDEX_OF_CHUNKS
            Put32(b, static_cast<uint32_t>(riffEntries[st].size()));
            PutId(b, chunkId.c_str());
            Put64(b, moviType);
            Put32(b, 0);
            for (const Entry& e : riffEntries[st]) {
                Put32(b, static_cast<uint32_t>(e.header + 8 - moviType));
                Put32(b, e.size);
            }
            Close(b, ix);
            layout.ix[st].push_back(at);
            supers[st].push_back({at, static_cast<uint32_t>(b.size() - at), static_cast<uint32_t>(riffEntries[st].size())});
            riffEntries[st].clear();
        }
    };
    auto writeIdx1 = [&]() {
        if (!s.idx1)
            return;
        size_t idx1 = Open(b, "idx1");
        layout.idx1 = b.size();
        for (size_t i = 0; i < firstRiff.size(); ++i) {
            const uint32_t st = firstRiffStream[i];
            PutId(b, (st == 0 ? std::string("00db") : StreamId(st, "wb")).c_str());
            Put32(b, 0x10);   // AVIIF_KEYFRAME
            Put32(b, static_cast<uint32_t>(firstRiff[i].header - moviType));
            Put32(b, firstRiff[i].size);
        }
        Close(b, idx1);
    };
    auto chunk = [&](uint32_t st, const std::string& id, const uint8_t* data, uint32_t size) {
        const uint64_t at = b.size();
        PutId(b, id.c_str());
        Put32(b, size);
        b.insert(b.end(), data, data + size);
        if (b.size() & 1)
            b.push_back(0);
        layout.chunks[st].push_back(at);
        riffEntries[st].push_back({at, size});
        if (inFirst) {
            firstRiff.push_back({at, size});
            firstRiffStream.push_back(st);
        }
    };

    for (uint32_t n = 0; n < s.frames; ++n) {
        if (s.riffBytes && b.size() - layout.riffs.back() > s.riffBytes) {
            // The RIFF is full: its index, then a new one.
            writeIx();
            Close(b, movi);
            if (inFirst)
                writeIdx1();
            Close(b, riff);
            inFirst = false;
            layout.riffs.push_back(b.size());
            riff = Open(b, "RIFF", "AVIX");
            movi = Open(b, "LIST", "movi");
            moviType = movi + 4;
        }
        if (inFirst)
            ++framesInFirst;
        const std::vector<uint8_t> frame = OdmlFrame(s, n);
        chunk(0, "00db", frame.data(), static_cast<uint32_t>(frame.size()));
        for (uint32_t a = 0; a < s.audio.size(); ++a) {
            const AviAudioSpec& au = s.audio[a];
            const uint32_t align = BlockAlignOf(au);
            size_t end;
            if (au.chunkBytes)
                end = audioDone[a] + au.chunkBytes;
            else
                end = static_cast<size_t>((au.data.size() / align) * (n + 1) / s.frames) * align;
            if (n + 1 == s.frames || end > au.data.size())
                end = au.data.size();
            if (end > audioDone[a]) {
                chunk(a + 1, StreamId(a + 1, "wb"), au.data.data() + audioDone[a],
                      static_cast<uint32_t>(end - audioDone[a]));
                audioDone[a] = end;
            }
        }
    }
    writeIx();
    Close(b, movi);
    if (inFirst)
        writeIdx1();
    Close(b, riff);
    // The super indexes, and the first RIFF's frame count.
    for (uint32_t st = 0; st < streams && s.superIndex; ++st) {
        Poke32(b, layout.indx[st] + 4, static_cast<uint32_t>(supers[st].size()));
        for (size_t i = 0; i < supers[st].size() && i < kSuperSlots; ++i) {
            const uint64_t e = layout.indx[st] + 24 + i * 16;
            Poke64(b, e, supers[st][i].at);
            Poke32(b, e + 8, supers[st][i].size);
            Poke32(b, e + 12, supers[st][i].duration);
        }
    }
    Poke32(b, totalFramesAt, framesInFirst);
    layout.size = b.size();
    WriteBytes(path, b);
    return layout;
}

AviAudioSpec ImaAdpcmStream(uint32_t seed, uint32_t* frames)
{
    WAVEFORMATEX pcm = {WAVE_FORMAT_PCM, 2, 22050, 22050 * 4, 4, 16, 0};
    IMAADPCMWAVEFORMAT ima = {};
    ima.wfx.wFormatTag = WAVE_FORMAT_IMA_ADPCM;
    ima.wfx.nChannels = 2;
    ima.wfx.nSamplesPerSec = 22050;
    ima.wfx.nBlockAlign = 1024;
    ima.wfx.wBitsPerSample = 4;
    ima.wfx.cbSize = 2;
    ima.wSamplesPerBlock = static_cast<WORD>((1024 - 4 * 2) * 8 / (4 * 2) + 1);
    ima.wfx.nAvgBytesPerSec = 22050 * 1024 / ima.wSamplesPerBlock;
    const uint32_t blocks = 40;
    *frames = blocks * ima.wSamplesPerBlock;
    AviAudioSpec adpcm;
    adpcm.tag = WAVE_FORMAT_IMA_ADPCM;
    adpcm.channels = 2;
    adpcm.rate = 22050;
    adpcm.bits = 4;
    adpcm.blockAlign = 1024;
    adpcm.extra = {static_cast<uint8_t>(ima.wSamplesPerBlock), static_cast<uint8_t>(ima.wSamplesPerBlock >> 8)};
    adpcm.chunkBytes = 3 * 1024;   // chunks of three blocks
    std::vector<uint8_t> source = PcmPattern(*frames, 2, 16, seed);
    HACMSTREAM has = nullptr;
    if (acmStreamOpen(&has, nullptr, &pcm, &ima.wfx, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) != 0)
        return adpcm;
    std::vector<uint8_t> coded(blocks * 1024 + 4096);
    ACMSTREAMHEADER h = {};
    h.cbStruct = sizeof(h);
    h.pbSrc = source.data();
    h.cbSrcLength = static_cast<DWORD>(source.size());
    h.pbDst = coded.data();
    h.cbDstLength = static_cast<DWORD>(coded.size());
    bool ok = acmStreamPrepareHeader(has, &h, 0) == 0;
    ok = ok && acmStreamConvert(has, &h, ACM_STREAMCONVERTF_BLOCKALIGN | ACM_STREAMCONVERTF_START) == 0;
    acmStreamUnprepareHeader(has, &h, 0);
    acmStreamClose(has, 0);
    if (ok && h.cbDstLengthUsed == blocks * 1024) {
        coded.resize(h.cbDstLengthUsed);
        adpcm.data = coded;
    }
    return adpcm;
}

bool WriteImaAdpcmAvi(const std::wstring& path, uint32_t seed)
{
    uint32_t frames = 0;
    AviAudioSpec adpcm = ImaAdpcmStream(seed, &frames);
    if (adpcm.data.empty())
        return false;
    OdmlSpec spec;
    spec.frames = 10;
    spec.audio = {adpcm};
    WriteOdmlAvi(path, spec);
    return true;
}

} // namespace fixtures
