// The AVI reader's audio streams and OpenDML files: every audio stream is a stream of its own, files
// past their first RIFF are read whole by whichever index they carry (or none), compressed audio is
// decoded block by block wherever a read starts, and damaged files are read as far as they hold
// good chunks, with the open saying so, never past their end.
#include "avi_fixtures.h"
#include "media_fixtures.h"
#include "reader_test.h"
#include "nkfileio.h"

#include <gtest/gtest.h>

#include <mmreg.h>
#include <msacm.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

class AviReaderTest : public fixtures::ReaderTest {
protected:
    static INkVideoStream* Video(INkFileReader* r) { return fixtures::VideoStreamOf(r); }
    static INkAudioStream* Audio(INkFileReader* r, int32_t index, const WAVEFORMATEX* request = nullptr)
    {
        return fixtures::AudioStreamOf(r, index, request);
    }

    // Every frame's bytes (as many as the frame header names).
    static std::vector<std::vector<uint8_t>> Frames(INkVideoStream* v)
    {
        std::vector<std::vector<uint8_t>> out;
        int64_t count = 0;
        v->GetFrameCount(&count);
        for (int64_t n = 0; n < count; ++n) {
            void* pixels = nullptr;
            const BITMAPINFOHEADER* h = nullptr;
            if (v->GetFrame(n, &pixels, nullptr, &h, nullptr, nullptr, 0, nullptr) != S_OK) {
                out.emplace_back();
                continue;
            }
            const uint8_t* p = static_cast<const uint8_t*>(pixels);
            out.emplace_back(p, p + h->biSizeImage);
            v->ReleaseFrame(pixels);
        }
        return out;
    }

    // Every frame of the stream is the written file's, in order.
    static void ExpectTheFilesFrames(INkVideoStream* v, const fixtures::OdmlSpec& spec)
    {
        const auto frames = Frames(v);
        ASSERT_EQ(frames.size(), spec.frames);
        for (uint32_t n = 0; n < spec.frames; ++n)
            EXPECT_TRUE(frames[n] == fixtures::OdmlFrame(spec, n)) << "frame " << n;
    }

    // Every sample of a stream in its delivered format, read in pieces of a step.
    static std::vector<uint8_t> Samples(INkAudioStream* a, int32_t step = 3001)
    {
        bool failed = false;
        std::vector<uint8_t> out = fixtures::ReadAllSamples(a, step, &failed);
        EXPECT_FALSE(failed) << "a read of " << step << " frames failed";
        return out;
    }

};

fixtures::AviAudioSpec Pcm(uint16_t channels, uint32_t rate, uint16_t bits, uint32_t frames, uint32_t seed)
{
    fixtures::AviAudioSpec a;
    a.channels = channels;
    a.rate = rate;
    a.bits = bits;
    a.data = fixtures::PcmPattern(frames, channels, bits, seed);
    return a;
}

// The top 16 bits of each sample of PCM bytes (8-bit samples widened), as 16-bit delivery gives them.
std::vector<uint8_t> To16(const std::vector<uint8_t>& pcm, uint16_t bits)
{
    std::vector<uint8_t> out;
    const size_t bytes = bits / 8;
    for (size_t i = 0; i + bytes <= pcm.size(); i += bytes) {
        if (bits == 8) {
            const int16_t v = static_cast<int16_t>((pcm[i] - 128) << 8);
            out.push_back(static_cast<uint8_t>(v));
            out.push_back(static_cast<uint8_t>(v >> 8));
        } else {
            out.push_back(pcm[i + bytes - 2]);
            out.push_back(pcm[i + bytes - 1]);
        }
    }
    return out;
}

TEST_F(AviReaderTest, EveryAudioStreamIsAStreamOfItsOwnInTheFilesOrder)
{
    fixtures::OdmlSpec spec;
    spec.frames = 25;
    spec.superIndex = false;
    spec.audio = {Pcm(2, 48000, 16, 48000, 1), Pcm(1, 22050, 8, 22050, 2), Pcm(2, 44100, 24, 44100, 3)};
    const std::wstring path = dir.Path(L"three.avi");
    fixtures::WriteOdmlAvi(path, spec);
    INkFileReader* r = Open(path);
    ASSERT_NE(r, nullptr);
    int32_t count = 0;
    r->GetStreamCount(&count);
    ASSERT_EQ(count, 4);
    const int32_t types[4] = {NKFIO_STREAM_VIDEO, NKFIO_STREAM_AUDIO, NKFIO_STREAM_AUDIO, NKFIO_STREAM_AUDIO};
    const int32_t indexes[4] = {0, 0, 1, 2};
    for (int32_t i = 0; i < 4; ++i) {
        int32_t type = 0, index = -1, number = -1;
        ASSERT_EQ(r->GetStreamType(i, &type, &index), S_OK);
        EXPECT_EQ(type, types[i]);
        EXPECT_EQ(index, indexes[i]);
        ASSERT_EQ(r->GetStreamOfType(index, type, &number), S_OK);
        EXPECT_EQ(number, i);
    }
    int64_t length = 0;
    r->GetDuration(&length);
    EXPECT_EQ(length, 10000000) << "the longest stream: one second";
    for (int32_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const fixtures::AviAudioSpec& a = spec.audio[static_cast<size_t>(k)];
        // The stored format, through the format request.
        WAVEFORMATEX f = {};
        uint32_t desc[8] = {};
        tNKFORMATREQUEST req = {};
        req.pFormat = &f;
        req.cbFormatCap = sizeof(f);
        req.pExtra = desc;
        req.cbExtraCap = sizeof(desc);
        ASSERT_EQ(r->GetStreamFormat(&req, k + 1, 1), S_OK);
        EXPECT_EQ(req.nType, NKFIO_STREAM_AUDIO);
        EXPECT_EQ(f.wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(f.nChannels, a.channels);
        EXPECT_EQ(f.nSamplesPerSec, a.rate);
        EXPECT_EQ(f.wBitsPerSample, a.bits);
        EXPECT_EQ(desc[0], 32u);
        EXPECT_EQ(r->CheckFormat(k + 1, 0, 0, &f), S_OK);
        // As stored, and as 16-bit PCM.
        INkAudioStream* s = Audio(r, k);
        ASSERT_NE(s, nullptr);
        int32_t kind = 0, number = -1, reserved = 0;
        s->GetStreamKind(&kind, &number, &reserved);
        EXPECT_EQ(kind, NKFIO_STREAM_AUDIO);
        EXPECT_EQ(number, k);
        int64_t samples = 0;
        s->GetSampleCount(&samples);
        EXPECT_EQ(samples, static_cast<int64_t>(a.rate));
        EXPECT_TRUE(Samples(s) == a.data);
        HANDLE direct = reinterpret_cast<HANDLE>(1);
        EXPECT_EQ(s->GetFileAccess(&direct, nullptr, nullptr), S_OK);
        EXPECT_EQ(direct, nullptr) << "interleaved samples are never read straight from the file";
        s->Release();
        WAVEFORMATEX pcm16 = f;
        pcm16.wBitsPerSample = 16;
        pcm16.nBlockAlign = static_cast<WORD>(2 * f.nChannels);
        pcm16.nAvgBytesPerSec = pcm16.nBlockAlign * f.nSamplesPerSec;
        s = Audio(r, k, &pcm16);
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(Samples(s, 1000) == To16(a.data, a.bits));
        s->Release();
        wchar_t text[64];
        ASSERT_EQ(r->GetAttributeText(text, 64, k + 1, 2), S_OK);
        EXPECT_EQ(std::wstring(text), k == 1 ? L"22050 Hz, 8 Bit, Mono, PCM" : k == 0 ? L"48000 Hz, 16 Bit, Stereo, PCM"
                                                                                   : L"44100 Hz, 24 Bit, Stereo, PCM");
    }
    // No fourth audio stream; the video stream is still the file's first.
    HRESULT hr = S_OK;
    EXPECT_EQ(fixtures::AudioStreamOf(r, 3, nullptr, &hr), nullptr);
    EXPECT_EQ(hr, E_INVALIDARG);
    INkVideoStream* v = Video(r);
    ASSERT_NE(v, nullptr);
    const auto frames = Frames(v);
    ASSERT_EQ(frames.size(), 25u);
    EXPECT_TRUE(frames[24] == fixtures::OdmlFrame(spec, 24));
    v->Release();
    r->Release();
}

TEST_F(AviReaderTest, StreamsThatStartLaterAreBlackOrSilentUntilTheirStart)
{
    fixtures::OdmlSpec spec;
    spec.frames = 20;
    spec.videoStart = 5;   // 0.2 s at 25 frames a second
    spec.audio = {Pcm(2, 48000, 16, 38400, 4), Pcm(1, 22050, 8, 17640, 5), Pcm(1, 8000, 16, 6400, 6)};
    spec.audio[0].start = 12000;         // 0.25 s
    spec.audio[1].start = 2205;          // 0.1 s
    spec.audio[2].start = 0xFFFFFFFFu;   // nonsense: left out
    const std::wstring path = dir.Path(L"late.avi");
    fixtures::WriteOdmlAvi(path, spec);
    INkFileReader* r = Open(path);
    ASSERT_NE(r, nullptr);
    int64_t length = 0;
    r->GetDuration(&length);
    EXPECT_EQ(length, 10500000) << "the first audio stream ends at 0.25 s + 0.8 s";

    INkVideoStream* v = Video(r);
    ASSERT_NE(v, nullptr);
    int64_t start = -1, vlength = 0;
    EXPECT_EQ(v->GetStart(&start), S_OK);
    EXPECT_EQ(start, 2000000);
    v->GetDuration(&vlength);
    EXPECT_EQ(vlength, 10000000);
    const auto frames = Frames(v);
    ASSERT_EQ(frames.size(), 25u);
    const std::vector<uint8_t> black(fixtures::OdmlFrame(spec, 0).size(), 0);
    for (uint32_t n = 0; n < 25; ++n)
        EXPECT_TRUE(frames[n] == (n < 5 ? black : fixtures::OdmlFrame(spec, n - 5))) << "frame " << n;
    // At a reduced scale the frames before the start are opaque black at the reduced size.
    ASSERT_EQ(v->SetPreviewScale(0.5), S_OK);
    const auto halves = Frames(v);
    ASSERT_EQ(halves.size(), 25u);
    ASSERT_EQ(halves[0].size(), halves[5].size());
    std::vector<uint8_t> opaque(halves[0].size(), 0);
    for (size_t i = 3; i < opaque.size(); i += 4)
        opaque[i] = 0xFF;
    EXPECT_TRUE(halves[0] == opaque);
    v->Release();

    struct {
        int64_t lead;
        int64_t time;
        uint8_t quiet;
    } const cases[] = {{12000, 2500000, 0}, {2205, 1000000, 0x80}, {0, 0, 0}};
    for (int32_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const fixtures::AviAudioSpec& a = spec.audio[static_cast<size_t>(k)];
        const uint32_t align = a.channels * a.bits / 8u;
        INkAudioStream* s = Audio(r, k);
        ASSERT_NE(s, nullptr);
        start = -1;
        EXPECT_EQ(s->GetStart(&start), S_OK);
        EXPECT_EQ(start, cases[k].time);
        int64_t samples = 0;
        s->GetSampleCount(&samples);
        EXPECT_EQ(samples, cases[k].lead + static_cast<int64_t>(a.data.size() / align));
        std::vector<uint8_t> expected(static_cast<size_t>(cases[k].lead) * align, cases[k].quiet);
        expected.insert(expected.end(), a.data.begin(), a.data.end());
        EXPECT_TRUE(Samples(s) == expected);
        EXPECT_TRUE(Samples(s, 700) == expected);
        s->Release();
    }
    r->Release();
}

TEST_F(AviReaderTest, OpenDmlFilesAreReadWholeByWhicheverIndexTheyCarry)
{
    const struct {
        const char* label;
        bool superIndex, idx1;
    } cases[] = {
        {"super index and old-style index", true, true},
        {"super index only", true, false},
        {"old-style index of the first RIFF only", false, true},
        {"no index: every RIFF walked", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fixtures::OdmlSpec spec;
        spec.frames = 40;
        spec.riffBytes = 60000;
        spec.superIndex = c.superIndex;
        spec.idx1 = c.idx1;
        spec.audio = {Pcm(2, 48000, 16, 76800, 5), Pcm(1, 32000, 16, 51200, 6)};
        const std::wstring path = dir.Path(L"odml.avi");
        const fixtures::OdmlLayout layout = fixtures::WriteOdmlAvi(path, spec);
        ASSERT_GE(layout.riffs.size(), 4u) << "the file runs over several RIFFs";
        INkFileReader* r = Open(path);
        ASSERT_NE(r, nullptr);
        INkVideoStream* v = Video(r);
        ASSERT_NE(v, nullptr);
        ExpectTheFilesFrames(v, spec);
        v->Release();
        for (int32_t k = 0; k < 2; ++k) {
            INkAudioStream* a = Audio(r, k);
            ASSERT_NE(a, nullptr);
            EXPECT_TRUE(Samples(a) == spec.audio[static_cast<size_t>(k)].data) << "audio stream " << k;
            a->Release();
        }
        int64_t length = 0;
        r->GetDuration(&length);
        EXPECT_EQ(length, 16000000);
        r->Release();
    }
}

// Big uncompressed frames are handed out from the file itself: each is the file's frame while it is
// held (a second one held beside it too), a frame whose chunk is damaged after the open fails
// alone, and the reader closed and opened again reads on. The views of the file stay while the
// reader is open (the file cannot be cut meanwhile) and go when it closes.
TEST_F(AviReaderTest, BigFramesAreTheFilesOwnWhileHeld)
{
    fixtures::OdmlSpec spec;
    spec.width = 512;
    spec.height = 512;   // 768 KB a frame
    spec.frames = 6;
    const std::wstring path = dir.Path(L"big.avi");
    const fixtures::OdmlLayout layout = fixtures::WriteOdmlAvi(path, spec);
    const uint32_t bytes = 512 * 512 * 3;
    auto same = [&](const void* pixels, uint32_t n) {
        const std::vector<uint8_t> want = fixtures::OdmlFrame(spec, n);
        return want.size() == bytes && memcmp(pixels, want.data(), bytes) == 0;
    };
    INkFileReader* r = Open(path);
    ASSERT_NE(r, nullptr);
    INkVideoStream* v = Video(r);
    ASSERT_NE(v, nullptr);
    ExpectTheFilesFrames(v, spec);

    void* a = nullptr;
    void* b = nullptr;
    ASSERT_EQ(v->GetFrame(1, &a, nullptr, nullptr, nullptr, nullptr, 0, nullptr), S_OK);
    ASSERT_EQ(v->GetFrame(4, &b, nullptr, nullptr, nullptr, nullptr, 0, nullptr), S_OK);
    EXPECT_TRUE(same(a, 1)) << "the first frame held";
    EXPECT_TRUE(same(b, 4)) << "the second frame held";
    EXPECT_EQ(v->ReleaseFrame(b), S_OK);
    EXPECT_TRUE(same(a, 1)) << "the first frame after the second went back";
    EXPECT_EQ(v->ReleaseFrame(a), S_OK);

    EXPECT_EQ(r->Close(), S_OK);
    EXPECT_EQ(r->Open(0, 0), S_OK);
    ASSERT_EQ(v->GetFrame(2, &a, nullptr, nullptr, nullptr, nullptr, 0, nullptr), S_OK);
    EXPECT_TRUE(same(a, 2)) << "after the reader was opened again";
    v->ReleaseFrame(a);

    // Damage behind the reader's back: frame 3's chunk header; the file cut inside frame 5 only
    // once the reader let go of it.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(layout.chunks[0][3]);
    DWORD put = 0;
    ASSERT_TRUE(SetFilePointerEx(h, at, nullptr, FILE_BEGIN));
    ASSERT_TRUE(WriteFile(h, "JUNK", 4, &put, nullptr));
    at.QuadPart = static_cast<LONGLONG>(layout.chunks[0][5] + 1000);
    ASSERT_TRUE(SetFilePointerEx(h, at, nullptr, FILE_BEGIN));
    EXPECT_FALSE(SetEndOfFile(h)) << "the open reader's view holds the file";
    a = nullptr;
    EXPECT_NE(v->GetFrame(3, &a, nullptr, nullptr, nullptr, nullptr, 0, nullptr), S_OK);
    EXPECT_EQ(a, nullptr);
    ASSERT_EQ(v->GetFrame(4, &a, nullptr, nullptr, nullptr, nullptr, 0, nullptr), S_OK);
    EXPECT_TRUE(same(a, 4)) << "an undamaged frame after the damaged one";
    ASSERT_EQ(v->GetFrame(5, &b, nullptr, nullptr, nullptr, nullptr, 0, nullptr), S_OK);
    EXPECT_EQ(r->Close(), S_OK);
    EXPECT_FALSE(SetEndOfFile(h)) << "the frames held keep their view past the close";
    EXPECT_TRUE(same(a, 4));
    EXPECT_TRUE(same(b, 5));
    v->ReleaseFrame(b);
    v->ReleaseFrame(a);
    EXPECT_TRUE(SetEndOfFile(h)) << "closed, the reader let go of the file";
    CloseHandle(h);
    EXPECT_EQ(r->Open(0, 0), NKFIO_E_BADDATA) << "frame 5 is no longer all there";
    v->Release();
    r->Release();
}

// A file played through, several views long, and then back and in leaps: every frame is the
// file's own, those read ahead of the play included, and two held at once from far apart stay so.
TEST_F(AviReaderTest, FramesPlayedThroughAndBackAreTheFilesOwn)
{
    fixtures::OdmlSpec spec;
    spec.width = 512;
    spec.height = 512;   // 768 KB a frame: 80 frames are 60 MB
    spec.frames = 80;
    spec.riffBytes = 24u << 20;
    const std::wstring path = dir.Path(L"long.avi");
    fixtures::WriteOdmlAvi(path, spec);
    const uint32_t bytes = 512 * 512 * 3;
    auto same = [&](const void* pixels, uint32_t n) {
        const std::vector<uint8_t> want = fixtures::OdmlFrame(spec, n);
        return pixels && want.size() == bytes && memcmp(pixels, want.data(), bytes) == 0;
    };
    INkFileReader* r = Open(path);
    ASSERT_NE(r, nullptr);
    INkVideoStream* v = Video(r);
    ASSERT_NE(v, nullptr);
    std::vector<uint32_t> order;
    for (uint32_t n = 0; n < spec.frames; ++n)
        order.push_back(n);
    for (uint32_t n = spec.frames; n-- > 0;)
        order.push_back(n);
    for (uint32_t n : {3u, 77u, 40u, 41u, 0u, 79u, 12u, 13u, 14u, 60u})
        order.push_back(n);
    for (uint32_t n : order) {
        void* p = nullptr;
        ASSERT_EQ(v->GetFrame(n, &p, nullptr, nullptr, nullptr, nullptr, 0, nullptr), S_OK) << n;
        EXPECT_TRUE(same(p, n)) << "frame " << n;
        EXPECT_EQ(v->ReleaseFrame(p), S_OK);
    }
    void* a = nullptr;
    void* b = nullptr;
    ASSERT_EQ(v->GetFrame(2, &a, nullptr, nullptr, nullptr, nullptr, 0, nullptr), S_OK);
    for (uint32_t n : {70u, 71u, 72u, 30u}) {
        ASSERT_EQ(v->GetFrame(n, &b, nullptr, nullptr, nullptr, nullptr, 0, nullptr), S_OK) << n;
        EXPECT_TRUE(same(b, n)) << "frame " << n << " beside frame 2";
        EXPECT_EQ(v->ReleaseFrame(b), S_OK);
    }
    EXPECT_TRUE(same(a, 2)) << "the first frame held";
    EXPECT_EQ(v->ReleaseFrame(a), S_OK);
    v->Release();
    r->Release();
}

// A file whose tail is lost, or whose headers and indexes claim what the file does not hold: what
// it holds of good chunks is read, the open says the file is read in part, and no read runs past
// the end. Frames are named by their contents, so that a frame handed out for another is seen.
TEST_F(AviReaderTest, DamagedFilesAreReadInPartAndSaySo)
{
    fixtures::OdmlSpec spec;
    spec.frames = 30;
    spec.riffBytes = 50000;
    spec.audio = {Pcm(2, 48000, 16, 57600, 9)};
    const std::wstring path = dir.Path(L"damaged.avi");
    const fixtures::OdmlLayout layout = fixtures::WriteOdmlAvi(path, spec);
    const std::vector<uint8_t> whole = fixtures::ReadBytes(path);
    ASSERT_GE(layout.riffs.size(), 3u);
    const uint64_t lastRiff = layout.riffs.back();
    // The frame chunks that begin in the last RIFF.
    size_t inLast = 0;
    for (uint64_t at : layout.chunks[0])
        inLast += at > lastRiff;
    ASSERT_GE(inLast, 2u);
    const uint64_t cutAt = layout.chunks[0][spec.frames - inLast + 1] + 100;   // inside a later frame

    struct Case {
        const char* label;
        void (*damage)(std::vector<uint8_t>&, const fixtures::OdmlLayout&, uint64_t);
        HRESULT open;
        size_t frames;          // frames read
        bool wholeAudio;
    };
    const size_t all = spec.frames;
    const Case cases[] = {
        {"the last AVIX cut inside a frame", [](std::vector<uint8_t>& b, const fixtures::OdmlLayout&, uint64_t cut) {
             b.resize(static_cast<size_t>(cut));
         },
         NKFIO_S_READINPART, all - inLast + 1, false},
        {"a super index entry past the end", [](std::vector<uint8_t>& b, const fixtures::OdmlLayout& l, uint64_t) {
             fixtures::Poke64(b, l.indx[0] + 24 + 16 * 1, b.size() + 4096);
         },
         NKFIO_S_READINPART, all, true},
        {"a super index claiming a million entries", [](std::vector<uint8_t>& b, const fixtures::OdmlLayout& l, uint64_t) {
             fixtures::Poke32(b, l.indx[1] + 4, 1000000);
         },
         NKFIO_S_READINPART, all, true},
        {"a standard index entry past the end", [](std::vector<uint8_t>& b, const fixtures::OdmlLayout& l, uint64_t) {
             fixtures::Poke32(b, l.ix[0][1] + 8 + 24, 0x7FFFFF00u);
         },
         NKFIO_S_READINPART, all, true},
        {"a standard index entry naming another stream's chunk",
         [](std::vector<uint8_t>& b, const fixtures::OdmlLayout& l, uint64_t) {
             // The second frame of RIFF 1 points at the audio chunk beside it.
             const uint64_t entry = l.ix[0][1] + 8 + 24 + 8;
             fixtures::Poke32(b, entry, fixtures::Peek32(b, entry) + 8 + fixtures::Peek32(b, l.chunks[0][0] + 4));
         },
         NKFIO_S_READINPART, all - 1, true},
        {"a standard index claiming more entries than it holds",
         [](std::vector<uint8_t>& b, const fixtures::OdmlLayout& l, uint64_t) {
             fixtures::Poke32(b, l.ix[1][0] + 8 + 4, 0x10000000u);
         },
         NKFIO_S_READINPART, all, true},
        {"an AVIX RIFF whose size runs past the end", [](std::vector<uint8_t>& b, const fixtures::OdmlLayout& l, uint64_t) {
             fixtures::Poke32(b, l.riffs.back() + 4, 0x7FFFFFF0u);
         },
         NKFIO_S_READINPART, all, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<uint8_t> b = whole;
        c.damage(b, layout, cutAt);
        fixtures::WriteBytes(path, b);
        INkFileReader* r = Open(path, c.open);
        ASSERT_NE(r, nullptr);
        INkVideoStream* v = Video(r);
        ASSERT_NE(v, nullptr);
        const auto frames = Frames(v);
        EXPECT_EQ(frames.size(), c.frames);
        // Each frame is one of the file's, in order, none twice.
        uint32_t next = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            while (next < spec.frames && frames[i] != fixtures::OdmlFrame(spec, next))
                ++next;
            EXPECT_LT(next, spec.frames) << "frame " << i << " is none of the file's";
            ++next;
        }
        v->Release();
        INkAudioStream* a = Audio(r, 0);
        ASSERT_NE(a, nullptr);
        const std::vector<uint8_t> got = Samples(a);
        const std::vector<uint8_t>& want = spec.audio[0].data;
        if (c.wholeAudio) {
            EXPECT_TRUE(got == want);
        } else {
            EXPECT_LT(got.size(), want.size());
            EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin())) << "the samples before the cut";
        }
        a->Release();
        r->Release();
    }
}

// Bytes flipped anywhere in the headers and indexes, or the file cut anywhere: the open refuses
// the file or reads it as far as it can; every frame and sample read afterwards either comes or
// fails alone.
TEST_F(AviReaderTest, MangledFilesAreRefusedOrReadWithoutHarm)
{
    fixtures::OdmlSpec spec;
    spec.frames = 16;
    spec.riffBytes = 30000;
    spec.audio = {Pcm(2, 8000, 16, 5120, 11), Pcm(1, 8000, 8, 5120, 12)};
    const std::wstring path = dir.Path(L"mangled.avi");
    const fixtures::OdmlLayout layout = fixtures::WriteOdmlAvi(path, spec);
    const std::vector<uint8_t> whole = fixtures::ReadBytes(path);
    // The places worth damaging: the headers, every index, every chunk header.
    std::vector<uint64_t> spots;
    for (uint64_t i = 0; i < 1200 && i < whole.size(); ++i)
        spots.push_back(i);
    for (const auto& list : layout.ix)
        for (uint64_t at : list)
            for (uint64_t i = 0; i < 64; ++i)
                spots.push_back(at + i);
    for (const auto& list : layout.chunks)
        for (uint64_t at : list)
            for (uint64_t i = 0; i < 8; ++i)
                spots.push_back(at + i);
    for (uint64_t i = 0; i < 64; ++i)
        spots.push_back(layout.idx1 + i);
    uint32_t x = 12345;
    auto next = [&x] { return x = x * 1103515245u + 12345u; };
    int opened = 0;
    for (int round = 0; round < 240; ++round) {
        std::vector<uint8_t> b = whole;
        if (round % 6 == 5) {
            b.resize(next() % b.size());
        } else {
            for (int k = 1 + static_cast<int>(next() % 6); k > 0; --k) {
                const uint64_t at = spots[next() % spots.size()];
                if (at < b.size())
                    b[static_cast<size_t>(at)] = static_cast<uint8_t>(next() >> 16);
            }
        }
        fixtures::WriteBytes(path, b);
        INkFileReader* r = nullptr;
        const HRESULT hr = manager->OpenReader(path.c_str(), &r);
        SCOPED_TRACE(round);
        if (FAILED(hr)) {
            EXPECT_EQ(r, nullptr);
            continue;
        }
        ++opened;
        int32_t streams = 0;
        r->GetStreamCount(&streams);
        for (int32_t i = 0; i < streams; ++i) {
            INkMediaStream* obj = nullptr;
            if (FAILED(r->CreateStream(&obj, -1, i, 0, 0, nullptr)) || !obj)
                continue;
            INkVideoStream* v = nullptr;
            INkAudioStream* a = nullptr;
            obj->QueryInterface(IID_INkVideoStream, reinterpret_cast<void**>(&v));
            obj->QueryInterface(IID_INkAudioStream, reinterpret_cast<void**>(&a));
            obj->Release();
            if (v) {
                Frames(v);
                v->Release();
            }
            if (a) {
                WAVEFORMATEX f = {};
                a->GetFormat(&f, sizeof(f), nullptr);
                int64_t count = 0;
                a->GetSampleCount(&count);
                std::vector<uint8_t> buffer(1000u * f.nBlockAlign);
                for (int64_t at = 0; at < count; at += 1000) {
                    int32_t got = 0;
                    const HRESULT rh = a->ReadSamples(at, buffer.data(), 1000, &got);
                    EXPECT_TRUE(rh == S_OK || rh == S_FALSE || rh == NKFIO_E_BADDATA) << std::hex << rh;
                }
                a->Release();
            }
        }
        r->Release();
    }
    EXPECT_GT(opened, 20) << "most damage leaves something to read";
}

// A compressed stream no installed codec decodes is listed and refused alone; one that a codec
// decodes reads the same wherever a read starts.
TEST_F(AviReaderTest, CompressedAudioDecodesAloneWhereverAReadStarts)
{
    // IMA ADPCM made by the system's own codec.
    uint32_t frames = 0;
    const fixtures::AviAudioSpec adpcm = fixtures::ImaAdpcmStream(21, &frames);
    ASSERT_FALSE(adpcm.data.empty()) << "the system's IMA ADPCM codec";
    fixtures::OdmlSpec spec;
    spec.frames = 10;
    fixtures::AviAudioSpec unknown = adpcm;
    unknown.tag = 0x7F01;
    unknown.blockAlign = 1;
    unknown.extra.clear();
    spec.audio = {adpcm, unknown};
    const std::wstring path = dir.Path(L"adpcm.avi");
    fixtures::WriteOdmlAvi(path, spec);
    INkFileReader* r = Open(path);
    ASSERT_NE(r, nullptr);
    // The stream of a format no codec knows is there but cannot be read.
    int32_t streams = 0;
    r->GetStreamCount(&streams);
    EXPECT_EQ(streams, 3);
    HRESULT hr = S_OK;
    EXPECT_EQ(fixtures::AudioStreamOf(r, 1, nullptr, &hr), nullptr);
    EXPECT_EQ(hr, NKFIO_E_NOCODEC);
    EXPECT_EQ(r->CheckFormat(2, 0, 0, nullptr), NKFIO_E_NOCODEC);
    // The ADPCM stream: its whole format goes out, its samples come as 16-bit PCM.
    uint8_t format[64] = {};
    tNKFORMATREQUEST req = {};
    req.pFormat = format;
    req.cbFormatCap = sizeof(format);
    ASSERT_EQ(r->GetStreamFormat(&req, 1, 1), S_OK);
    EXPECT_EQ(req.cbFormat, 20u);
    EXPECT_EQ(reinterpret_cast<WAVEFORMATEX*>(format)->wFormatTag, WAVE_FORMAT_IMA_ADPCM);
    INkAudioStream* a = Audio(r, 0);
    ASSERT_NE(a, nullptr);
    WAVEFORMATEX f = {};
    a->GetFormat(&f, sizeof(f), nullptr);
    EXPECT_EQ(f.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(f.wBitsPerSample, 16);
    int64_t count = 0;
    a->GetSampleCount(&count);
    EXPECT_EQ(count, static_cast<int64_t>(frames));
    const std::vector<uint8_t> inOne = Samples(a, static_cast<int32_t>(frames));
    for (int32_t step : {1, 97, 1017, 4096}) {
        SCOPED_TRACE(step);
        EXPECT_TRUE(Samples(a, step) == inOne);
    }
    // Backwards, a block at a time, across the chunks' edges.
    std::vector<uint8_t> piece(4 * 300);
    for (int64_t at = count - 300; at >= 0; at -= 1013) {
        int32_t got = 0;
        ASSERT_EQ(a->ReadSamples(at, piece.data(), 300, &got), S_OK);
        EXPECT_EQ(memcmp(piece.data(), &inOne[static_cast<size_t>(at) * 4], piece.size()), 0) << at;
    }
    a->Release();
    r->Release();
}

} // namespace
