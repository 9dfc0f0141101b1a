// Compressed WAV files read through the system's audio codecs: A-law and mu-law decode to exactly
// the G.711 values, ADPCM that the codecs themselves made decodes close to its source and MPEG
// audio decodes alike wherever a read starts, the "fact" chunk sets the length only when the manager is told to
// heed it, and damaged files are refused or read without harm.
#include "media_fixtures.h"
#include "reader_test.h"
#include "nkfileio.h"

#include <gtest/gtest.h>

#include <mmreg.h>
#include <msacm.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

void Put16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

void Chunk(std::vector<uint8_t>& b, const char* id, const std::vector<uint8_t>& body)
{
    b.insert(b.end(), id, id + 4);
    Put32(b, static_cast<uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() & 1)
        b.push_back(0);
}

// A WAV file of a format (a WAVEFORMATEX with its extra bytes), its data and, when factFrames is not
// negative, a "fact" chunk before the data.
std::vector<uint8_t> WavBytes(const std::vector<uint8_t>& format, const std::vector<uint8_t>& data,
                              int64_t factFrames = -1)
{
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    Chunk(b, "fmt ", format);
    if (factFrames >= 0) {
        std::vector<uint8_t> fact;
        Put32(fact, static_cast<uint32_t>(factFrames));
        Chunk(b, "fact", fact);
    }
    Chunk(b, "data", data);
    const uint32_t riff = static_cast<uint32_t>(b.size() - 8);
    memcpy(&b[4], &riff, 4);
    return b;
}

std::vector<uint8_t> FormatBytes(const WAVEFORMATEX* f)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(f);
    return std::vector<uint8_t>(p, p + sizeof(WAVEFORMATEX) + f->cbSize);
}

std::vector<uint8_t> G711Format(uint16_t tag, uint16_t channels, uint32_t rate)
{
    WAVEFORMATEX f = {tag, channels, rate, rate * channels, channels, 8, 0};
    return FormatBytes(&f);
}

// The G.711 expansions (ITU-T G.711), by arithmetic.
int16_t MuLawToLinear(uint8_t code)
{
    const uint8_t u = static_cast<uint8_t>(~code);
    int32_t t = ((u & 0x0F) << 3) + 0x84;
    t <<= (u & 0x70) >> 4;
    return static_cast<int16_t>((u & 0x80) ? 0x84 - t : t - 0x84);
}

int16_t ALawToLinear(uint8_t code)
{
    const uint8_t a = static_cast<uint8_t>(code ^ 0x55);
    int32_t t = (a & 0x0F) << 4;
    const int32_t segment = (a & 0x70) >> 4;
    if (segment == 0)
        t += 8;
    else
        t = (t + 0x108) << (segment - 1);
    return static_cast<int16_t>((a & 0x80) ? t : -t);
}

// 16-bit PCM of a sine that rises in level, per channel a different pitch.
std::vector<int16_t> Sine(uint32_t frames, uint16_t channels, uint32_t rate)
{
    std::vector<int16_t> s;
    for (uint32_t i = 0; i < frames; ++i)
        for (uint16_t c = 0; c < channels; ++c) {
            const double level = 4000.0 + 20000.0 * i / frames;
            s.push_back(static_cast<int16_t>(lrint(level * sin(2 * 3.14159265358979323846 * (220.0 + 110.0 * c) * i / rate))));
        }
    return s;
}

// The format the system's codec suggests for a tag, and the PCM encoded into it by that codec.
bool AcmEncode(uint16_t tag, const std::vector<int16_t>& pcm, uint16_t channels, uint32_t rate,
               std::vector<uint8_t>* format, std::vector<uint8_t>* coded)
{
    WAVEFORMATEX source = {WAVE_FORMAT_PCM, channels, rate, rate * 2u * channels, static_cast<WORD>(2 * channels), 16, 0};
    DWORD maxFormat = 0;
    if (acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &maxFormat) != 0 || maxFormat < sizeof(WAVEFORMATEX))
        return false;
    std::vector<uint8_t> f(maxFormat, 0);
    WAVEFORMATEX* target = reinterpret_cast<WAVEFORMATEX*>(f.data());
    target->wFormatTag = tag;
    if (acmFormatSuggest(nullptr, &source, target, maxFormat, ACM_FORMATSUGGESTF_WFORMATTAG) != 0) {
        ADD_FAILURE() << "no format suggested for tag " << tag;
        return false;
    }
    f.resize(sizeof(WAVEFORMATEX) + target->cbSize);
    target = reinterpret_cast<WAVEFORMATEX*>(f.data());
    HACMSTREAM has = nullptr;
    if (const MMRESULT mr = acmStreamOpen(&has, nullptr, &source, target, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME)) {
        ADD_FAILURE() << "no stream to tag " << tag << ": " << mr;
        return false;
    }
    std::vector<uint8_t> in(reinterpret_cast<const uint8_t*>(pcm.data()),
                            reinterpret_cast<const uint8_t*>(pcm.data()) + pcm.size() * 2);
    DWORD outBytes = 0;
    acmStreamSize(has, static_cast<DWORD>(in.size()), &outBytes, ACM_STREAMSIZEF_SOURCE);
    std::vector<uint8_t> out(outBytes + 4 * target->nBlockAlign);
    ACMSTREAMHEADER h = {};
    h.cbStruct = sizeof(h);
    h.pbSrc = in.data();
    h.cbSrcLength = static_cast<DWORD>(in.size());
    h.pbDst = out.data();
    h.cbDstLength = static_cast<DWORD>(out.size());
    bool ok = acmStreamPrepareHeader(has, &h, 0) == 0;
    ok = ok && acmStreamConvert(has, &h, ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END) == 0;
    acmStreamUnprepareHeader(has, &h, 0);
    acmStreamClose(has, 0);
    if (!ok || !h.cbDstLengthUsed) {
        ADD_FAILURE() << "nothing encoded to tag " << tag;
        return false;
    }
    out.resize(h.cbDstLengthUsed);
    *format = f;
    *coded = out;
    return true;
}

// Microsoft ADPCM made by arithmetic (the system's codec decodes it but may not encode it): blocks
// of 256 bytes a channel, each channel on the first predictor, every nibble the one closest to the
// source.
void MsAdpcmEncode(const std::vector<int16_t>& pcm, uint16_t channels, uint32_t rate, std::vector<uint8_t>* format,
                   std::vector<uint8_t>* coded)
{
    static const int32_t kAdapt[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};
    static const int16_t kCoef[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
    const uint32_t block = 256u * channels;
    const uint32_t perBlock = (block - 7 * channels) * 8 / (4 * channels) + 2;
    std::vector<uint8_t> f;
    Put16(f, WAVE_FORMAT_ADPCM);
    Put16(f, channels);
    Put32(f, rate);
    Put32(f, rate * block / perBlock);
    Put16(f, block);
    Put16(f, 4);
    Put16(f, 32);
    Put16(f, perBlock);
    Put16(f, 7);
    for (const auto& c : kCoef) {
        Put16(f, static_cast<uint16_t>(c[0]));
        Put16(f, static_cast<uint16_t>(c[1]));
    }
    *format = f;
    coded->clear();
    const size_t frames = pcm.size() / channels;
    for (size_t first = 0; first + perBlock <= frames; first += perBlock) {
        auto at = [&](size_t i, uint16_t c) { return static_cast<int32_t>(pcm[(first + i) * channels + c]); };
        std::vector<int32_t> delta(channels, 16), s1(channels), s2(channels);
        for (uint16_t c = 0; c < channels; ++c) {
            const int32_t step = (at(2, c) - at(1, c)) / 4;
            delta[c] = step < -16 ? -step : step > 16 ? step : 16;
        }
        for (uint16_t c = 0; c < channels; ++c)
            coded->push_back(0);
        for (uint16_t c = 0; c < channels; ++c)
            Put16(*coded, static_cast<uint16_t>(delta[c]));
        for (uint16_t c = 0; c < channels; ++c) {
            s1[c] = at(1, c);
            Put16(*coded, static_cast<uint16_t>(s1[c]));
        }
        for (uint16_t c = 0; c < channels; ++c) {
            s2[c] = at(0, c);
            Put16(*coded, static_cast<uint16_t>(s2[c]));
        }
        int nibbles = 0;
        uint8_t byte = 0;
        for (size_t i = 2; i < perBlock; ++i)
            for (uint16_t c = 0; c < channels; ++c) {
                const int32_t predicted = (s1[c] * kCoef[0][0] + s2[c] * kCoef[0][1]) / 256;
                int best = 0;
                int32_t bestSample = 0, bestError = INT32_MAX;
                for (int n = 0; n < 16; ++n) {
                    int32_t v = predicted + (n >= 8 ? n - 16 : n) * delta[c];
                    v = v > 32767 ? 32767 : v < -32768 ? -32768 : v;
                    const int32_t e = v > at(i, c) ? v - at(i, c) : at(i, c) - v;
                    if (e < bestError) {
                        bestError = e;
                        best = n;
                        bestSample = v;
                    }
                }
                s2[c] = s1[c];
                s1[c] = bestSample;
                delta[c] = kAdapt[best] * delta[c] / 256;
                if (delta[c] < 16)
                    delta[c] = 16;
                byte = static_cast<uint8_t>(nibbles % 2 ? byte | best : best << 4);
                if (++nibbles % 2 == 0)
                    coded->push_back(byte);
            }
    }
}

struct BitWriter {
    std::vector<uint8_t> bytes;
    uint32_t used = 0;
    void Put(uint32_t value, uint32_t bits)
    {
        for (uint32_t i = bits; i-- > 0;) {
            if (used % 8 == 0)
                bytes.push_back(0);
            if ((value >> i) & 1)
                bytes.back() = static_cast<uint8_t>(bytes.back() | (0x80 >> (used % 8)));
            ++used;
        }
    }
};

std::vector<uint8_t> Noise(size_t bytes, uint32_t seed)
{
    std::vector<uint8_t> b(bytes);
    for (auto& v : b)
        v = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
    return b;
}

std::vector<uint8_t> Layer3Format(uint32_t rate, uint16_t channels, uint32_t bitrate, uint16_t frameBytes)
{
    std::vector<uint8_t> f;
    Put16(f, WAVE_FORMAT_MPEGLAYER3);
    Put16(f, channels);
    Put32(f, rate);
    Put32(f, bitrate / 8);
    Put16(f, 1);
    Put16(f, 0);
    Put16(f, 12);
    Put16(f, 1);        // MPEG
    Put32(f, 2);        // no padding
    Put16(f, frameBytes);
    Put16(f, 1);
    Put16(f, 0);
    return f;
}

// MPEG audio frames in a WAV file, as the writer of Layer III would lay them out: MPEG-1, 48 kHz,
// 64 kbit/s, mono (192 bytes a frame: header, 17 bytes of side information, 171 of data). Each
// granule codes one pair of low lines through Huffman table 1 at a gain of its own; every frame
// after the first keeps its data 100 bytes back, in the frame before, as the bit reservoir lets.
std::vector<uint8_t> Layer3Frames(uint32_t frames)
{
    const uint32_t kFrame = 192, kSide = 17, kData = kFrame - 4 - kSide, kBack = 100;
    std::vector<uint8_t> data(static_cast<size_t>(frames) * kData, 0);
    std::vector<std::vector<uint8_t>> sides;
    for (uint32_t n = 0; n < frames; ++n) {
        // The two granules' Huffman codes and signs, and their lengths.
        uint32_t bits[2] = {}, length[2] = {}, gain[2] = {};
        for (uint32_t gr = 0; gr < 2; ++gr) {
            const uint32_t sign = (n + gr) & 1;
            switch ((2 * n + gr) % 3) {
            case 0: bits[gr] = (0x1u << 1) | sign; length[gr] = 3; break;                   // (1, 0): 01 s
            case 1: bits[gr] = (0x1u << 1) | sign; length[gr] = 4; break;                   // (0, 1): 001 s
            default: bits[gr] = (sign << 1) | (sign ^ 1); length[gr] = 5; break;            // (1, 1): 000 s s
            }
            gain[gr] = 176 + (5 * n + 3 * gr) % 16;
        }
        const uint32_t back = n ? kBack : 0;
        BitWriter d;
        d.Put(bits[0], length[0]);
        d.Put(bits[1], length[1]);
        const size_t at = static_cast<size_t>(n) * kData - back;
        for (size_t i = 0; i < d.bytes.size(); ++i)
            data[at + i] = d.bytes[i];
        BitWriter f;
        f.Put(0xFFFB, 16);          // MPEG-1 layer III, no CRC
        f.Put(0x54, 8);             // 64 kbit/s, 48 kHz, no padding
        f.Put(0xC0, 8);             // mono
        f.Put(back, 9);             // main_data_begin
        f.Put(0, 5);                // private bits
        f.Put(0, 4);                // scfsi
        for (uint32_t gr = 0; gr < 2; ++gr) {
            f.Put(length[gr], 12);  // part2_3_length: no scale factors
            f.Put(1, 9);            // big_values: one pair
            f.Put(gain[gr], 8);
            f.Put(0, 4);            // scalefac_compress
            f.Put(0, 1);            // no window switching
            f.Put(1, 5);            // table_select: table 1, then none
            f.Put(0, 5);
            f.Put(0, 5);
            f.Put(0, 4);            // region0_count
            f.Put(0, 3);            // region1_count
            f.Put(0, 3);            // preflag, scalefac_scale, count1table_select
        }
        sides.push_back(f.bytes);
    }
    std::vector<uint8_t> out;
    for (uint32_t n = 0; n < frames; ++n) {
        out.insert(out.end(), sides[n].begin(), sides[n].end());
        out.insert(out.end(), data.begin() + static_cast<ptrdiff_t>(n) * kData,
                   data.begin() + static_cast<ptrdiff_t>(n + 1) * kData);
    }
    return out;
}

class WavCodecTest : public fixtures::ReaderTest {
protected:
    INkFileReader* OpenBytes(const std::vector<uint8_t>& bytes, HRESULT expect = S_OK)
    {
        const std::wstring name = L"coded" + std::to_wstring(++m_files) + L".wav";
        const std::wstring path = dir.Path(name.c_str());
        fixtures::WriteBytes(path, bytes);
        return Open(path, expect);
    }
    // The reader's audio stream as the media model asks for it (16-bit PCM of the file's channels
    // and rate); hr says why there is none.
    static INkAudioStream* Pcm16Stream(INkFileReader* r, HRESULT* hr)
    {
        WAVEFORMATEX f = {};
        tNKFORMATREQUEST req = {};
        uint8_t format[256] = {};
        req.pFormat = format;
        req.cbFormatCap = sizeof(format);
        *hr = r->GetStreamFormat(&req, 0, 1);
        if (FAILED(*hr))
            return nullptr;
        memcpy(&f, format, sizeof(f));
        WAVEFORMATEX request = {WAVE_FORMAT_PCM, f.nChannels, f.nSamplesPerSec, f.nSamplesPerSec * 2u * f.nChannels,
                                static_cast<WORD>(2 * f.nChannels), 16, 0};
        *hr = r->CheckFormat(0, 0, 0, &request);
        INkMediaStream* obj = nullptr;
        if (SUCCEEDED(*hr))
            *hr = r->CreateStream(&obj, -1, 0, 0, 0, &request);
        if (FAILED(*hr) || !obj)
            return nullptr;
        INkAudioStream* a = nullptr;
        obj->QueryInterface(IID_INkAudioStream, reinterpret_cast<void**>(&a));
        obj->Release();
        return a;
    }
    // Every sample, read step frames at a time; failed says a read failed.
    static std::vector<int16_t> ReadAll(INkAudioStream* a, int32_t step, bool* failed = nullptr)
    {
        int64_t count = 0;
        a->GetSampleCount(&count);
        WAVEFORMATEX f = {};
        a->GetFormat(&f, sizeof(f), nullptr);
        std::vector<int16_t> out(static_cast<size_t>(count) * f.nChannels);
        for (int64_t at = 0; at < count; at += step) {
            int32_t got = 0;
            const HRESULT hr = a->ReadSamples(at, &out[static_cast<size_t>(at) * f.nChannels], static_cast<int32_t>(
                                                  count - at < step ? count - at : step), &got);
            if (FAILED(hr)) {
                if (failed)
                    *failed = true;
                return {};
            }
        }
        return out;
    }
    // The largest difference of samples from where they should be (all of them when lengths differ).
    static int32_t MaxDifference(const int16_t* got, const int16_t* want, size_t count)
    {
        int32_t most = 0;
        for (size_t i = 0; i < count; ++i)
            most = std::max(most, std::abs(got[i] - want[i]));
        return most;
    }
    // Reads that start anywhere, in any order (each far from the one before, so that it decodes
    // afresh), give what one read of everything gave, within the codec's rounding.
    static void ExpectReadsAlike(INkAudioStream* a, const std::vector<int16_t>& whole, uint16_t channels,
                                 int32_t rounding)
    {
        const int64_t count = static_cast<int64_t>(whole.size() / channels);
        for (int64_t first : {count - 1000, count * 2 / 3 + 77, count / 3 + 5, int64_t(1153), int64_t(0)}) {
            SCOPED_TRACE(first);
            std::vector<int16_t> got(2500 * channels);
            int32_t read = 0;
            ASSERT_TRUE(SUCCEEDED(a->ReadSamples(first, got.data(), 2500, &read)));
            ASSERT_EQ(read, count - first < 2500 ? count - first : 2500);
            EXPECT_LE(MaxDifference(got.data(), &whole[static_cast<size_t>(first) * channels],
                                    static_cast<size_t>(read) * channels), rounding);
        }
        for (int32_t step : {4097, 333}) {
            const std::vector<int16_t> got = ReadAll(a, step);
            ASSERT_EQ(got.size(), whole.size());
            EXPECT_LE(MaxDifference(got.data(), whole.data(), got.size()), rounding) << "read " << step << " at a time";
        }
    }
    void HeedFactChunks(bool heed)
    {
        INkFileIOSettings* settings = nullptr;
        ASSERT_EQ(manager->QueryInterface(IID_INkFileIOSettings, reinterpret_cast<void**>(&settings)), S_OK);
        EXPECT_EQ(settings->SetSetting(10022, heed ? 0 : 1), S_OK);
        settings->Release();
    }

private:
    int m_files = 0;
};

TEST_F(WavCodecTest, ALawAndMuLawDecodeToTheG711Values)
{
    struct {
        uint16_t tag;
        uint16_t channels;
        int16_t (*expand)(uint8_t);
    } const cases[] = {{WAVE_FORMAT_MULAW, 1, MuLawToLinear},
                       {WAVE_FORMAT_MULAW, 2, MuLawToLinear},
                       {WAVE_FORMAT_ALAW, 1, ALawToLinear},
                       {WAVE_FORMAT_ALAW, 2, ALawToLinear}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "tag " << c.tag << ", " << c.channels << " channels");
        // Every code, three times over, in a different order each time.
        std::vector<uint8_t> data;
        for (uint32_t i = 0; i < 3 * 256 + 2; ++i)
            data.push_back(static_cast<uint8_t>(i * (2 * (i / 256) + 1) + i / 256));
        if (data.size() % c.channels)
            data.pop_back();
        INkFileReader* r = OpenBytes(WavBytes(G711Format(c.tag, c.channels, 8000), data));
        ASSERT_NE(r, nullptr);
        int64_t length = 0;
        r->GetDuration(&length);
        EXPECT_EQ(length, static_cast<int64_t>(data.size() / c.channels) * 10000000 / 8000);
        HRESULT hr = S_OK;
        INkAudioStream* a = Pcm16Stream(r, &hr);
        ASSERT_NE(a, nullptr) << std::hex << hr;
        int64_t count = 0;
        a->GetSampleCount(&count);
        EXPECT_EQ(count, static_cast<int64_t>(data.size() / c.channels));
        std::vector<int16_t> expected;
        for (uint8_t code : data)
            expected.push_back(c.expand(code));
        for (int32_t step : {4096, 77, 1}) {
            SCOPED_TRACE(step);
            EXPECT_TRUE(ReadAll(a, step) == expected);
        }
        HANDLE direct = reinterpret_cast<HANDLE>(1);
        EXPECT_EQ(a->GetFileAccess(&direct, nullptr, nullptr), S_OK);
        EXPECT_EQ(direct, nullptr) << "decoded samples are never read straight from the file";
        a->Release();
        r->Release();
    }
}

TEST_F(WavCodecTest, AdpcmDecodesCloseToItsSourceWhereverAReadStarts)
{
    for (uint16_t tag : {static_cast<uint16_t>(WAVE_FORMAT_IMA_ADPCM), static_cast<uint16_t>(WAVE_FORMAT_ADPCM)}) {
        for (uint16_t channels : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "tag " << tag << ", " << channels << " channels");
            const uint32_t rate = 22050, frames = 30000;
            const std::vector<int16_t> source = Sine(frames, channels, rate);
            std::vector<uint8_t> format, coded;
            if (tag == WAVE_FORMAT_ADPCM)
                MsAdpcmEncode(source, channels, rate, &format, &coded);
            else
                ASSERT_TRUE(AcmEncode(tag, source, channels, rate, &format, &coded)) << "the system's codec";
            const WAVEFORMATEX* f = reinterpret_cast<const WAVEFORMATEX*>(format.data());
            INkFileReader* r = OpenBytes(WavBytes(format, coded, frames));
            ASSERT_NE(r, nullptr);
            // The stored format goes out whole, with the codec's extra bytes.
            uint8_t stored[256] = {};
            tNKFORMATREQUEST req = {};
            req.pFormat = stored;
            req.cbFormatCap = sizeof(stored);
            ASSERT_EQ(r->GetStreamFormat(&req, 0, 1), S_OK);
            EXPECT_EQ(req.cbFormat, format.size());
            EXPECT_EQ(memcmp(stored, format.data(), format.size()), 0);
            HRESULT hr = S_OK;
            INkAudioStream* a = Pcm16Stream(r, &hr);
            ASSERT_NE(a, nullptr) << std::hex << hr;
            int64_t count = 0;
            a->GetSampleCount(&count);
            const int64_t blocks = static_cast<int64_t>(coded.size() / f->nBlockAlign);
            EXPECT_EQ(count % blocks, 0) << "as long as its blocks decode to";
            // The codec leaves out a last block it cannot fill.
            EXPECT_GT(count, frames - 2048);
            const std::vector<int16_t> whole = ReadAll(a, 100000);
            ASSERT_EQ(whole.size(), static_cast<size_t>(count) * channels);
            double squares = 0, peak = 0;
            const size_t compared = whole.size() < source.size() ? whole.size() : source.size();
            for (size_t i = 0; i < compared; ++i) {
                const double e = (whole[i] - source[i]) / 32768.0;
                squares += e * e;
                peak = fabs(e) > peak ? fabs(e) : peak;
            }
            EXPECT_LT(sqrt(squares / compared), 0.02) << "root mean square error";
            EXPECT_LT(peak, 0.15);
            for (int32_t step : {1000, 4097, 333})
                EXPECT_TRUE(ReadAll(a, step) == whole) << "read " << step << " at a time";
            uint32_t advice = 0;
            EXPECT_EQ(a->GetProxyAdvice(&advice), S_OK);
            EXPECT_EQ(advice, static_cast<uint32_t>(NKFIO_ADVICE_PROXYOPTIONAL));
            a->Release();
            r->Release();
        }
    }
}

TEST_F(WavCodecTest, TheFactChunkSetsTheLengthOnlyWhenHeeded)
{
    const uint32_t rate = 22050, frames = 10000;
    std::vector<uint8_t> format, coded;
    ASSERT_TRUE(AcmEncode(WAVE_FORMAT_IMA_ADPCM, Sine(frames, 1, rate), 1, rate, &format, &coded));
    const WAVEFORMATEX* f = reinterpret_cast<const WAVEFORMATEX*>(format.data());
    const uint32_t perBlock = reinterpret_cast<const IMAADPCMWAVEFORMAT*>(f)->wSamplesPerBlock;
    const int64_t decoded = static_cast<int64_t>(coded.size() / f->nBlockAlign) * perBlock;
    // The fact chunk says the sound ends 300 frames into the last block's padding.
    const int64_t sound = decoded - perBlock + 300;
    struct {
        bool heed;
        int64_t fact;     // -1: no fact chunk
        int64_t length;   // sample frames
    } const cases[] = {{false, sound, decoded}, {true, sound, sound}, {true, -1, decoded},
                       {true, decoded + 5000, decoded}, {true, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "heed " << c.heed << ", fact " << c.fact);
        HeedFactChunks(c.heed);
        INkFileReader* r = OpenBytes(WavBytes(format, coded, c.fact));
        ASSERT_NE(r, nullptr);
        int64_t length = 0;
        r->GetDuration(&length);
        EXPECT_EQ(length, static_cast<int64_t>(floor(c.length * 10000000.0 / rate + 0.5)));
        HRESULT hr = S_OK;
        INkAudioStream* a = Pcm16Stream(r, &hr);
        ASSERT_NE(a, nullptr);
        int64_t count = -1;
        a->GetSampleCount(&count);
        EXPECT_EQ(count, c.length);
        // Reading stops at the length.
        std::vector<int16_t> buffer(2048);
        int32_t got = -1;
        EXPECT_EQ(a->ReadSamples(c.length > 100 ? c.length - 100 : 0, buffer.data(), 2048, &got), S_FALSE);
        EXPECT_EQ(got, c.length > 100 ? 100 : c.length);
        a->Release();
        r->Release();
    }
}

TEST_F(WavCodecTest, DamagedCompressedFilesAreRefusedOrReadWithoutHarm)
{
    const uint32_t rate = 22050;
    std::vector<uint8_t> ima, imaData, ms, msData;
    ASSERT_TRUE(AcmEncode(WAVE_FORMAT_IMA_ADPCM, Sine(8000, 2, rate), 2, rate, &ima, &imaData));
    MsAdpcmEncode(Sine(8000, 2, rate), 2, rate, &ms, &msData);
    const uint16_t imaBlock = reinterpret_cast<const WAVEFORMATEX*>(ima.data())->nBlockAlign;

    // MS ADPCM without its coefficient table, or with fewer coefficients than it names; IMA ADPCM
    // whose block cannot hold its header: the stream says the data are bad.
    std::vector<std::vector<uint8_t>> badFormats;
    {
        WAVEFORMATEX f = *reinterpret_cast<const WAVEFORMATEX*>(ms.data());
        f.cbSize = 0;
        badFormats.push_back(FormatBytes(&f));
        std::vector<uint8_t> cut(ms.begin(), ms.end() - 8);
        reinterpret_cast<WAVEFORMATEX*>(cut.data())->cbSize = static_cast<WORD>(cut.size() - sizeof(WAVEFORMATEX));
        badFormats.push_back(cut);
        std::vector<uint8_t> tiny = ima;
        reinterpret_cast<WAVEFORMATEX*>(tiny.data())->nBlockAlign = 8;
        badFormats.push_back(tiny);
        std::vector<uint8_t> wide = G711Format(WAVE_FORMAT_ALAW, 2, 8000);
        reinterpret_cast<WAVEFORMATEX*>(wide.data())->nBlockAlign = 3;
        badFormats.push_back(wide);
    }
    for (size_t i = 0; i < badFormats.size(); ++i) {
        SCOPED_TRACE(i);
        INkFileReader* r = OpenBytes(WavBytes(badFormats[i], msData));
        ASSERT_NE(r, nullptr) << "the file opens, so that the media can say what is wrong";
        HRESULT hr = S_OK;
        EXPECT_EQ(Pcm16Stream(r, &hr), nullptr);
        EXPECT_EQ(hr, NKFIO_E_BADDATA) << std::hex << hr;
        r->Release();
    }
    // A format no installed codec knows.
    {
        std::vector<uint8_t> unknown = ima;
        reinterpret_cast<WAVEFORMATEX*>(unknown.data())->wFormatTag = 0x7F01;
        INkFileReader* r = OpenBytes(WavBytes(unknown, imaData));
        ASSERT_NE(r, nullptr);
        HRESULT hr = S_OK;
        EXPECT_EQ(Pcm16Stream(r, &hr), nullptr);
        EXPECT_EQ(hr, NKFIO_E_NOCODEC) << std::hex << hr;
        r->Release();
    }
    // Data cut in the middle of a block: the whole blocks are read. Blocks of noise decode to
    // something, never past the buffer.
    {
        std::vector<uint8_t> cut(imaData.begin(), imaData.begin() + 3 * imaBlock + imaBlock / 2);
        INkFileReader* r = OpenBytes(WavBytes(ima, cut));
        ASSERT_NE(r, nullptr);
        HRESULT hr = S_OK;
        INkAudioStream* a = Pcm16Stream(r, &hr);
        ASSERT_NE(a, nullptr);
        int64_t count = 0;
        a->GetSampleCount(&count);
        EXPECT_EQ(count, 3 * reinterpret_cast<const IMAADPCMWAVEFORMAT*>(ima.data())->wSamplesPerBlock);
        bool failed = false;
        EXPECT_EQ(ReadAll(a, 500, &failed).size(), static_cast<size_t>(count) * 2);
        EXPECT_FALSE(failed);
        a->Release();
        r->Release();
        // Noise after each block's header; and a third block whose header names a predictor the
        // format does not have.
        const uint32_t msBlock = reinterpret_cast<const WAVEFORMATEX*>(ms.data())->nBlockAlign;
        std::vector<uint8_t> noise = msData;
        uint32_t x = 99;
        for (size_t i = 0; i < noise.size(); ++i)
            if (i % msBlock >= 14)
                noise[i] = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
        noise[2 * msBlock] = 200;
        r = OpenBytes(WavBytes(ms, noise));
        ASSERT_NE(r, nullptr);
        a = Pcm16Stream(r, &hr);
        ASSERT_NE(a, nullptr);
        const int32_t perBlock = reinterpret_cast<const uint16_t*>(ms.data() + sizeof(WAVEFORMATEX))[0];
        std::vector<int16_t> buffer(static_cast<size_t>(perBlock) * 2);
        int32_t got = 0;
        EXPECT_EQ(a->ReadSamples(0, buffer.data(), perBlock, &got), S_OK);
        EXPECT_EQ(a->ReadSamples(perBlock, buffer.data(), perBlock, &got), S_OK);
        const HRESULT bad = a->ReadSamples(2 * perBlock, buffer.data(), perBlock, &got);
        EXPECT_TRUE(bad == S_OK || bad == NKFIO_E_BADDATA) << std::hex << bad;
        EXPECT_EQ(a->ReadSamples(0, buffer.data(), perBlock, &got), S_OK) << "the good blocks still read";
        a->Release();
        r->Release();
    }
    // A format chunk that names no block size is refused at the open.
    {
        std::vector<uint8_t> zero = ima;
        reinterpret_cast<WAVEFORMATEX*>(zero.data())->nBlockAlign = 0;
        INkFileReader* r = OpenBytes(WavBytes(zero, imaData), NKFIO_E_BADDATA);
        EXPECT_EQ(r, nullptr);
    }
}

TEST_F(WavCodecTest, Layer3FramesDecodeAlikeWhereverAReadStartsWithJunkPassedOver)
{
    // More frames than one batch of decoding holds.
    const uint32_t frames = 150;
    const std::vector<uint8_t> coded = Layer3Frames(frames);
    INkFileReader* r = OpenBytes(WavBytes(Layer3Format(48000, 1, 64000, 192), coded, 1000));
    ASSERT_NE(r, nullptr);
    HRESULT hr = S_OK;
    INkAudioStream* a = Pcm16Stream(r, &hr);
    ASSERT_NE(a, nullptr) << std::hex << hr;
    int64_t count = 0;
    a->GetSampleCount(&count);
    EXPECT_EQ(count, frames * 1152) << "as long as its frames, whatever the fact chunk says";
    const std::vector<int16_t> whole = ReadAll(a, 1 << 20);
    ASSERT_EQ(whole.size(), static_cast<size_t>(count));
    double squares = 0;
    for (int16_t v : whole)
        squares += static_cast<double>(v) * v;
    EXPECT_GT(sqrt(squares / whole.size()), 20.0) << "the frames are not silent";
    // The codec's filters start afresh where a read starts decoding, and sum in another order:
    // the samples agree within a few steps of rounding, not to the bit.
    ExpectReadsAlike(a, whole, 1, 8);
    a->Release();
    r->Release();

    // A format without the fields of Layer III's own (as some writers leave it) decodes alike.
    std::vector<uint8_t> bare = Layer3Format(48000, 1, 64000, 192);
    bare.resize(sizeof(WAVEFORMATEX));
    reinterpret_cast<WAVEFORMATEX*>(bare.data())->cbSize = 0;
    r = OpenBytes(WavBytes(bare, coded));
    ASSERT_NE(r, nullptr);
    a = Pcm16Stream(r, &hr);
    ASSERT_NE(a, nullptr) << std::hex << hr;
    EXPECT_TRUE(ReadAll(a, 5000) == whole);
    a->Release();
    r->Release();

    // Junk before the first frame, between two frames and a frame cut short at the end.
    std::vector<uint8_t> junk(57, 'J');
    junk.insert(junk.end(), coded.begin(), coded.begin() + 20 * 192);
    junk.insert(junk.end(), 31, 0xFF);
    junk.insert(junk.end(), coded.begin() + 20 * 192, coded.end());
    junk.insert(junk.end(), coded.begin(), coded.begin() + 100);
    r = OpenBytes(WavBytes(Layer3Format(48000, 1, 64000, 192), junk));
    ASSERT_NE(r, nullptr);
    a = Pcm16Stream(r, &hr);
    ASSERT_NE(a, nullptr) << std::hex << hr;
    a->GetSampleCount(&count);
    EXPECT_EQ(count, frames * 1152);
    EXPECT_TRUE(ReadAll(a, 5000) == whole);
    a->Release();
    r->Release();
}

TEST_F(WavCodecTest, DamagedMpegAudioIsRefusedOrReadWithoutHarm)
{
    const std::vector<uint8_t> coded = Layer3Frames(30);
    // Frames of another rate than the format's, and data with no frame at all: no stream.
    const std::vector<uint8_t> noise = Noise(6000, 7);
    const struct {
        std::vector<uint8_t> format;
        const std::vector<uint8_t>* data;
    } refused[] = {{Layer3Format(44100, 1, 64000, 192), &coded},
                   {Layer3Format(48000, 2, 64000, 192), &coded},
                   {Layer3Format(48000, 1, 64000, 192), &noise}};
    for (const auto& c : refused) {
        INkFileReader* r = OpenBytes(WavBytes(c.format, *c.data));
        ASSERT_NE(r, nullptr);
        HRESULT hr = S_OK;
        EXPECT_EQ(Pcm16Stream(r, &hr), nullptr);
        EXPECT_EQ(hr, NKFIO_E_BADDATA) << std::hex << hr;
        r->Release();
    }
    // Noise in every frame's side information and data: whatever it decodes to, every read ends.
    std::vector<uint8_t> spoilt = coded;
    const std::vector<uint8_t> fill = Noise(spoilt.size(), 11);
    for (size_t i = 0; i < spoilt.size(); ++i)
        if (i % 192 >= 4)
            spoilt[i] = fill[i];
    INkFileReader* r = OpenBytes(WavBytes(Layer3Format(48000, 1, 64000, 192), spoilt));
    ASSERT_NE(r, nullptr);
    HRESULT hr = S_OK;
    INkAudioStream* a = Pcm16Stream(r, &hr);
    ASSERT_NE(a, nullptr) << std::hex << hr;
    std::vector<int16_t> buffer(30 * 1152);
    for (int64_t first : {int64_t(20 * 1152 + 5), int64_t(0), int64_t(1152 * 7)}) {
        int32_t got = 0;
        const HRESULT read = a->ReadSamples(first, buffer.data(), 3000, &got);
        EXPECT_TRUE(read == S_OK || read == NKFIO_E_BADDATA) << std::hex << read;
    }
    a->Release();
    r->Release();
}

} // namespace
