// AVI files that ffmpeg made, read through the file layer and compared with ffmpeg's own decode of
// them, frame by frame and sample by sample. tests/media/avi_ffmpeg.sh makes the files and the
// references in a folder it names in TOVIN_AVI_DIR; without it these tests are skipped.
#include "avi_fixtures.h"
#include "media_fixtures.h"
#include "nkfileio.h"

#include <gtest/gtest.h>

#include <wincrypt.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// An unset variable gives an empty string, which SetUp takes as the sign to skip.
std::wstring Folder()
{
    const wchar_t* dir = _wgetenv(L"TOVIN_AVI_DIR");
    return dir ? dir : L"";
}

// True for a folder as well as for a file, since only the attributes are asked for.
bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The MD5 of bytes as ffmpeg's framemd5 writes it: 32 lower-case hex digits.
std::string Md5(const uint8_t* data, size_t bytes)
{
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    std::string text;
    // The chain stops at the first call that fails and leaves the text empty. An empty text equals
    // no listed hash, so a failure here fails the comparison. CRYPT_VERIFYCONTEXT asks for a
    // provider without a stored key container, which hashing does not need.
    if (CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) &&
        CryptCreateHash(provider, CALG_MD5, 0, 0, &hash) && CryptHashData(hash, data, static_cast<DWORD>(bytes), 0)) {
        BYTE digest[16];
        DWORD size = sizeof(digest);
        if (CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0))
            for (BYTE b : digest) {
                char hex[3];
                snprintf(hex, sizeof(hex), "%02x", b);
                text += hex;
            }
    }
    // The hash was made by the provider, so it is destroyed before the provider is released. Both
    // handles start at 0, which tells here how far the chain above got.
    if (hash)
        CryptDestroyHash(hash);
    if (provider)
        CryptReleaseContext(provider, 0);
    return text;
}

// The per-frame hashes of a framemd5 listing (its last field on each line that is not a comment).
std::vector<std::string> FrameHashes(const std::wstring& path)
{
    const std::vector<uint8_t> bytes = fixtures::ReadBytes(path);
    std::vector<std::string> hashes;
    std::string line;
    // Runs one step past the last byte and treats that step as a line end, so a last line without
    // a newline is still taken.
    for (size_t i = 0; i <= bytes.size(); ++i) {
        const char c = i < bytes.size() ? static_cast<char>(bytes[i]) : '\n';
        if (c != '\n') {
            line += c;
            continue;
        }
        // The line "0, 5, 5, 1, 2764800, ab12" with a carriage return at its end gives "ab12": the
        // text after the last comma, without the blanks before it and the blanks or carriage
        // return after it. A line without a comma is taken whole.
        if (!line.empty() && line[0] != '#') {
            const size_t comma = line.find_last_of(',');
            std::string h = line.substr(comma == std::string::npos ? 0 : comma + 1);
            h.erase(0, h.find_first_not_of(' '));
            h.erase(h.find_last_not_of(" \r") + 1);
            hashes.push_back(h);
        }
        line.clear();
    }
    return hashes;
}

// Where two byte runs first differ, for the failure message.
std::string FirstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want)
{
    // Only the common length can be compared byte by byte; if that much is equal, the sizes decide
    // between the two closing answers.
    const size_t n = got.size() < want.size() ? got.size() : want.size();
    for (size_t i = 0; i < n; ++i)
        if (got[i] != want[i]) {
            char text[96];
            snprintf(text, sizeof(text), "first difference at byte %u: %02x, ffmpeg %02x", static_cast<unsigned>(i), got[i],
                     want[i]);
            return text;
        }
    return got.size() == want.size() ? "none" : "one is longer";
}

// The largest difference between two runs of 16-bit samples.
int MaxDifference16(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want)
{
    // Covers the common length only, so runs of different length can still give 0. The tests
    // compare the sizes separately for that reason.
    int worst = 0;
    for (size_t i = 0; i + 1 < got.size() && i + 1 < want.size(); i += 2) {
        // Samples are stored low byte first, and the cast brings the sign back: FE FF is 65534 as
        // a plain number and -2 as a sample. The difference is taken in int, where even 32767 less
        // -32768 fits.
        const int a = static_cast<int16_t>(got[i] | (got[i + 1] << 8));
        const int b = static_cast<int16_t>(want[i] | (want[i + 1] << 8));
        worst = abs(a - b) > worst ? abs(a - b) : worst;
    }
    return worst;
}

// IMA ADPCM blocks decoded by the standard's own steps (a shift and three adds per sample), the
// way the system's codec decodes them, into 16-bit samples.
std::vector<uint8_t> DecodeImaAdpcm(const std::vector<uint8_t>& blocks, uint32_t blockAlign, uint16_t channels)
{
    // There are 89 steps, so an index has to stay within 0 to 88; both places below that set an
    // index hold it there.
    static const int kSteps[89] = {
        7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
        31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
        130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
        544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
        2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
        9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
    static const int kIndexMoves[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
    // Frames in a block: each channel has a 4-byte header that itself holds one sample, and the
    // rest is 4 bits a sample. A stereo block of 1,024 bytes gives (1024 - 8) * 8 / 8 + 1 = 1,017
    // frames. A block must be at least as long as its headers.
    const uint32_t perBlock = (blockAlign - 4 * channels) * 8 / (4 * channels) + 1;
    std::vector<uint8_t> out;
    std::vector<int16_t> frame(static_cast<size_t>(perBlock) * channels);
    // Only whole blocks are decoded; a part of a block at the end gives no samples.
    for (size_t b = 0; b + blockAlign <= blocks.size(); b += blockAlign) {
        const uint8_t* p = &blocks[b];
        std::vector<int> predictor(channels), index(channels);
        for (uint16_t c = 0; c < channels; ++c) {
            // A channel's header is its first sample, low byte first, then the step index; its
            // fourth byte is not read. The sample goes out unchanged as frame 0 of the block and
            // is also where the prediction starts.
            predictor[c] = static_cast<int16_t>(p[4 * c] | (p[4 * c + 1] << 8));
            index[c] = p[4 * c + 2] > 88 ? 88 : p[4 * c + 2];
            frame[c] = static_cast<int16_t>(predictor[c]);
        }
        const uint8_t* data = p + 4 * channels;
        // After the headers the channels take turns, 4 bytes or 8 samples at a time, which makes a
        // group. The output is interleaved frame by frame instead, hence the separate index for
        // the frame.
        for (uint32_t group = 0; group < (perBlock - 1) / 8; ++group)
            for (uint16_t c = 0; c < channels; ++c)
                for (uint32_t k = 0; k < 8; ++k) {
                    // The low half of a byte comes first. In stereo, group 1, channel 1, sample 3
                    // is in byte (1 * 2 + 1) * 4 + 1 = 13, in its high half, and goes to frame 1 +
                    // 8 + 3 = 12.
                    const int nibble = (data[(group * channels + c) * 4 + k / 2] >> (4 * (k & 1))) & 15;
                    const int step = kSteps[index[c]];
                    // Each shift drops its own remainder, so this is not the same as one
                    // multiplication. Step 7 with the three low bits set gives 0 + 7 + 3 + 1 = 11,
                    // where 15 * 7 / 8 gives 13. Joining the shifts would lose the exact match the
                    // ADPCM test asks for.
                    int diff = step >> 3;
                    if (nibble & 4)
                        diff += step;
                    if (nibble & 2)
                        diff += step >> 1;
                    if (nibble & 1)
                        diff += step >> 2;
                    // Bit 3 is the sign. The sum is limited to 16 bits before it is kept, because
                    // the next sample is predicted from the limited value.
                    predictor[c] += nibble & 8 ? -diff : diff;
                    predictor[c] = predictor[c] > 32767 ? 32767 : predictor[c] < -32768 ? -32768 : predictor[c];
                    // Moved after the difference is made: a sample uses the step its predecessor
                    // left. The sign has no part in the move, so the second half of the table
                    // repeats the first.
                    index[c] += kIndexMoves[nibble];
                    index[c] = index[c] < 0 ? 0 : index[c] > 88 ? 88 : index[c];
                    frame[static_cast<size_t>(1 + group * 8 + k) * channels + c] = static_cast<int16_t>(predictor[c]);
                }
        for (int16_t v : frame) {
            out.push_back(static_cast<uint8_t>(v));
            out.push_back(static_cast<uint8_t>(v >> 8));
        }
    }
    return out;
}

// Opens ffmpeg's files through a file-I/O manager of its own and compares the streams with
// references that lie in the same folder. The helpers record failures in the running test; readers
// and streams they return belong to the caller, who releases them.
class AviAgainstFfmpeg : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = Folder();
        // The skip leaves SetUp here, so manager_ stays null, and TearDown has to test for that.
        if (dir_.empty())
            GTEST_SKIP() << "TOVIN_AVI_DIR names no folder of ffmpeg's files (tests/media/avi_ffmpeg.sh makes them)";
        ASSERT_EQ(NkFileIO_CreateFileIOManagerKeyedEx2(reinterpret_cast<void**>(&manager_), nullptr, 0, 0), S_OK);
    }
    void TearDown() override
    {
        if (manager_)
            manager_->Release();
    }
    std::wstring Path(const wchar_t* name) const { return dir_ + L"\\" + name; }

    // A file that does not open is recorded as a failure and returned as null, so the tests stop
    // at their own check of the pointer.
    INkFileReader* Open(const wchar_t* name)
    {
        INkFileReader* r = nullptr;
        EXPECT_EQ(manager_->OpenReader(Path(name).c_str(), &r), S_OK) << std::hex;
        return r;
    }
    static INkAudioStream* Audio(INkFileReader* r, int32_t index, const WAVEFORMATEX* request)
    {
        return fixtures::AudioStreamOf(r, index, request);
    }
    static INkVideoStream* Video(INkFileReader* r) { return fixtures::VideoStreamOf(r); }
    // Reads the stream to its end, step frames at a time. The tests pass odd steps, so reads start
    // and stop inside blocks: with blocks of 1,017 frames, the first read of 1,777 ends 760 frames
    // into the second block.
    static std::vector<uint8_t> Samples(INkAudioStream* a, int32_t step)
    {
        bool failed = false;
        std::vector<uint8_t> out = fixtures::ReadAllSamples(a, step, &failed);
        EXPECT_FALSE(failed) << "a read of " << step << " frames failed";
        return out;
    }
    // The stream's samples as stored and as 16-bit PCM against ffmpeg's decode of each.
    void ExpectStreamIs(INkFileReader* r, int32_t index, const wchar_t* stored, const wchar_t* pcm16)
    {
        SCOPED_TRACE(index);
        // A null name leaves out the stored form, as for ADPCM, where just the decoded samples
        // have a reference.
        if (stored) {
            INkAudioStream* a = Audio(r, index, nullptr);
            ASSERT_NE(a, nullptr);
            const std::vector<uint8_t> want = fixtures::ReadBytes(Path(stored));
            const std::vector<uint8_t> got = Samples(a, 4093);
            EXPECT_EQ(got.size(), want.size());
            EXPECT_TRUE(got == want) << "as stored: " << FirstDifference(got, want);
            a->Release();
        }
        tNKFORMATREQUEST req = {};
        uint8_t format[256] = {};
        req.pFormat = format;
        req.cbFormatCap = sizeof(format);
        // The index counts audio streams, while GetStreamFormat counts the streams of the whole
        // file. The video stream comes first in these files, so audio stream 0 is stream 1 here.
        ASSERT_EQ(r->GetStreamFormat(&req, index + 1, 1), S_OK);
        // Starts from the stored format so that the rate and channel count stay as they are, then
        // changes the rest to match. For stereo at 48,000 Hz the block becomes 4 bytes and the
        // byte rate 192,000.
        WAVEFORMATEX request = *reinterpret_cast<WAVEFORMATEX*>(format);
        request.wFormatTag = WAVE_FORMAT_PCM;
        request.wBitsPerSample = 16;
        request.nBlockAlign = static_cast<WORD>(2 * request.nChannels);
        request.nAvgBytesPerSec = request.nBlockAlign * request.nSamplesPerSec;
        request.cbSize = 0;
        INkAudioStream* a = Audio(r, index, &request);
        ASSERT_NE(a, nullptr);
        const std::vector<uint8_t> want = fixtures::ReadBytes(Path(pcm16));
        const std::vector<uint8_t> got = Samples(a, 1777);
        EXPECT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want) << "as 16-bit PCM: " << FirstDifference(got, want) << ", at most "
                                 << MaxDifference16(got, want);
        a->Release();
    }
    // Every frame against ffmpeg's bgr24 decode (rows top first, one frame after the other).
    void ExpectFramesAre(INkFileReader* r, const wchar_t* reference)
    {
        const std::vector<uint8_t> want = fixtures::ReadBytes(Path(reference));
        INkVideoStream* v = Video(r);
        ASSERT_NE(v, nullptr);
        int64_t count = 0;
        // The count comes from the reader, so too high a count fails inside the loop and too low a
        // one at the size check after it.
        v->GetFrameCount(&count);
        size_t at = 0;
        for (int64_t n = 0; n < count; ++n) {
            void* pixels = nullptr;
            const BITMAPINFOHEADER* h = nullptr;
            ASSERT_EQ(v->GetFrame(n, &pixels, nullptr, &h, nullptr, nullptr, 0, nullptr), S_OK) << n;
            EXPECT_LT(h->biHeight, 0) << "ffmpeg stores raw frames top first";
            // Stops the test before the comparison would read past the end of the reference.
            ASSERT_LE(at + h->biSizeImage, want.size()) << "frame " << n;
            EXPECT_EQ(memcmp(pixels, &want[at], h->biSizeImage), 0) << "frame " << n;
            at += h->biSizeImage;
            // Each frame that GetFrame handed out is given back before the next one is asked for.
            v->ReleaseFrame(pixels);
        }
        EXPECT_EQ(at, want.size()) << "as many frames as ffmpeg decodes";
        v->Release();
    }

    std::wstring dir_;
    INkFileIOManager* manager_ = nullptr;
};

TEST_F(AviAgainstFfmpeg, PcmStreamsOfEveryWidthAreFfmpegsSamples)
{
    INkFileReader* r = Open(L"pcm.avi");
    ASSERT_NE(r, nullptr);
    int32_t streams = 0;
    r->GetStreamCount(&streams);
    // One video stream and the five audio streams the two name lists stand for; another count
    // would shift the pairs.
    ASSERT_EQ(streams, 6);
    ExpectFramesAre(r, L"pcm.video.raw");
    const wchar_t* stored[5] = {L"pcm.0.raw", L"pcm.1.raw", L"pcm.2.raw", L"pcm.3.raw", L"pcm.4.raw"};
    const wchar_t* pcm16[5] = {L"pcm.0.s16", L"pcm.1.s16", L"pcm.2.s16", L"pcm.3.s16", L"pcm.4.s16"};
    for (int32_t k = 0; k < 5; ++k)
        ExpectStreamIs(r, k, stored[k], pcm16[k]);
    r->Release();
}

TEST_F(AviAgainstFfmpeg, AdpcmStreamsDecodeToFfmpegsSamples)
{
    INkFileReader* r = Open(L"adpcm.avi");
    ASSERT_NE(r, nullptr);
    ExpectFramesAre(r, L"adpcm.video.raw");
    ExpectStreamIs(r, 1, nullptr, L"adpcm.1.s16");   // Microsoft ADPCM
    // IMA ADPCM: ffmpeg's decoder multiplies where the standard shifts and adds, which rounds a few
    // samples apart; the stream is the standard's decode of ffmpeg's blocks, and ffmpeg's decode
    // within that rounding.
    tNKFORMATREQUEST req = {};
    // The stored format is fetched for its block size and channel count, which the decoder above
    // needs to cut ffmpeg's blocks apart.
    uint8_t format[64] = {};
    req.pFormat = format;
    req.cbFormatCap = sizeof(format);
    ASSERT_EQ(r->GetStreamFormat(&req, 1, 1), S_OK);
    const WAVEFORMATEX ima = *reinterpret_cast<const WAVEFORMATEX*>(format);
    ASSERT_EQ(ima.wFormatTag, WAVE_FORMAT_IMA_ADPCM);
    // No format is asked for here, and the samples are still expected as 16-bit PCM, although the
    // stored format is ADPCM.
    INkAudioStream* a = Audio(r, 0, nullptr);
    ASSERT_NE(a, nullptr);
    const std::vector<uint8_t> got = Samples(a, 1777);
    a->Release();
    const std::vector<uint8_t> standard =
        DecodeImaAdpcm(fixtures::ReadBytes(Path(L"adpcm.0.ima")), ima.nBlockAlign, ima.nChannels);
    EXPECT_EQ(got.size(), standard.size());
    EXPECT_TRUE(got == standard) << FirstDifference(got, standard);
    const std::vector<uint8_t> ffmpeg = fixtures::ReadBytes(Path(L"adpcm.0.s16"));
    EXPECT_EQ(got.size(), ffmpeg.size());
    // The sizes were compared above, so this limit of 64 steps out of a 16-bit range covers the
    // whole stream.
    EXPECT_LE(MaxDifference16(got, ffmpeg), 64) << "ffmpeg's decode, within its rounding";
    r->Release();
}

// Adds nothing to its base but a suite name: the folder, the skip without it and the helpers are
// the same.
class WavAgainstFfmpeg : public AviAgainstFfmpeg {};

// Copies the bytes as they lie, which fits samples stored low byte first on a little-endian
// machine. An odd last byte is dropped.
std::vector<int16_t> Words(const std::vector<uint8_t>& bytes)
{
    std::vector<int16_t> w(bytes.size() / 2);
    memcpy(w.data(), bytes.data(), w.size() * 2);
    return w;
}

// The root mean square difference of one decode from another, over the other's level, at the
// shift of whole frames (within limit either way) that makes it least.
double Mismatch(const std::vector<int16_t>& got, const std::vector<int16_t>& want, uint16_t channels, int32_t limit)
{
    // A stretch of 20,000 frames is enough to tell.
    const int64_t frames = std::min<int64_t>(static_cast<int64_t>(want.size() / channels), 2 * limit + 20000);
    // The two runs may differ in length, so the decoded one has its own bound.
    const int64_t have = static_cast<int64_t>(got.size() / channels);
    double best = 1e300;
    for (int32_t shift = -limit; shift <= limit; ++shift) {
        double squares = 0, level = 0;
        // Staying limit frames away from both ends keeps i + shift within the stretch at every
        // shift. With a limit of 3,000 and at most 26,000 frames, i runs from 3,000 to 22,999, so
        // the shifts are judged over the same frames of the reference.
        for (int64_t i = limit; i + limit < frames; ++i) {
            const int64_t j = i + shift;
            // Reached when the decoded run is shorter than the stretch; those frames are left out
            // of both sums.
            if (j < 0 || j >= have)
                continue;
            for (uint16_t c = 0; c < channels; ++c) {
                const double e = got[j * channels + c] - want[i * channels + c];
                squares += e * e;
                level += static_cast<double>(want[i * channels + c]) * want[i * channels + c];
            }
        }
        // Silence, or no overlap at all, gives a level of 0 and is passed over. If that holds for
        // every shift, best keeps its huge start value and the caller's limit fails.
        if (level > 0 && squares / level < best)
            best = squares / level;
    }
    // The sums are of squares, so the root is taken last: a ratio of 0.0001 becomes 0.01, an error
    // of one hundredth of the level.
    return sqrt(best);
}

// Sound ffmpeg encoded into WAV files, decoded through the system's codecs, against ffmpeg's own
// decode: as many samples, ADPCM and G.711 sample for sample (within the rounding of ffmpeg's IMA
// decoder), MPEG audio close to it at the shift where the two decoders agree (a decoder may start
// at a delay of its own).
TEST_F(WavAgainstFfmpeg, CompressedWavFilesDecodeToFfmpegsSamples)
{
    // A shift limit other than 0 selects the comparison by mismatch, and 0 the one by largest
    // difference, so each row uses one of its last two numbers.
    const struct {
        const wchar_t* name;
        uint16_t tag;
        int32_t shifts;    // frames the decodes may be apart
        double mismatch;   // of the level
        int maxDifference; // for decodes not apart
    } cases[] = {{L"mp3", WAVE_FORMAT_MPEGLAYER3, 3000, 0.01, 0},
                 {L"mp3lsf", WAVE_FORMAT_MPEGLAYER3, 3000, 0.01, 0},
                 {L"mp2", WAVE_FORMAT_MPEG, 3000, 0.01, 0},
                 {L"ima", WAVE_FORMAT_IMA_ADPCM, 0, 0, 64},
                 {L"msadpcm", WAVE_FORMAT_ADPCM, 0, 0, 0},
                 {L"alaw", WAVE_FORMAT_ALAW, 0, 0, 0},
                 {L"mulaw", WAVE_FORMAT_MULAW, 0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name);
        INkFileReader* r = Open((std::wstring(c.name) + L".wav").c_str());
        ASSERT_NE(r, nullptr);
        tNKFORMATREQUEST req = {};
        uint8_t format[256] = {};
        req.pFormat = format;
        req.cbFormatCap = sizeof(format);
        ASSERT_EQ(r->GetStreamFormat(&req, 0, 1), S_OK);
        WAVEFORMATEX request = *reinterpret_cast<WAVEFORMATEX*>(format);
        EXPECT_EQ(request.wFormatTag, c.tag);
        request.wFormatTag = WAVE_FORMAT_PCM;
        request.wBitsPerSample = 16;
        request.nBlockAlign = static_cast<WORD>(2 * request.nChannels);
        request.nAvgBytesPerSec = request.nBlockAlign * request.nSamplesPerSec;
        request.cbSize = 0;
        INkAudioStream* a = Audio(r, 0, &request);
        ASSERT_NE(a, nullptr);
        const std::vector<uint8_t> got = Samples(a, 1777);
        a->Release();
        r->Release();
        const std::vector<uint8_t> want = fixtures::ReadBytes(Path((std::wstring(c.name) + L".s16").c_str()));
        // A missing or empty reference would otherwise match a stream that gave nothing.
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(got.size(), want.size()) << "every frame or block";
        if (c.shifts) {
            EXPECT_LT(Mismatch(Words(got), Words(want), request.nChannels, c.shifts), c.mismatch);
        } else {
            // A limit of 0 asks for equal samples; 64 is the allowance for IMA ADPCM, as in the
            // AVI test.
            EXPECT_LE(MaxDifference16(got, want), c.maxDifference) << FirstDifference(got, want);
        }
    }
}

// MPEG audio streams of an AVI file, decoded through the system's codec, against ffmpeg's decode.
TEST_F(WavAgainstFfmpeg, MpegStreamsOfAnAviFileDecodeCloseToFfmpegsSamples)
{
    INkFileReader* r = Open(L"mpeg.avi");
    ASSERT_NE(r, nullptr);
    const wchar_t* pcm16[2] = {L"mpeg.0.s16", L"mpeg.1.s16"};
    for (int32_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        tNKFORMATREQUEST req = {};
        uint8_t format[256] = {};
        req.pFormat = format;
        req.cbFormatCap = sizeof(format);
        // k + 1 steps over the video stream, while the audio stream itself is asked for by k.
        ASSERT_EQ(r->GetStreamFormat(&req, k + 1, 1), S_OK);
        WAVEFORMATEX request = *reinterpret_cast<WAVEFORMATEX*>(format);
        EXPECT_EQ(request.wFormatTag, WAVE_FORMAT_MPEGLAYER3);
        request.wFormatTag = WAVE_FORMAT_PCM;
        request.wBitsPerSample = 16;
        request.nBlockAlign = static_cast<WORD>(2 * request.nChannels);
        request.nAvgBytesPerSec = request.nBlockAlign * request.nSamplesPerSec;
        request.cbSize = 0;
        INkAudioStream* a = Audio(r, k, &request);
        ASSERT_NE(a, nullptr);
        const std::vector<uint8_t> got = Samples(a, 1777);
        a->Release();
        const std::vector<uint8_t> want = fixtures::ReadBytes(Path(pcm16[k]));
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(got.size(), want.size()) << "every frame";
        // The same shift limit and mismatch as for the MPEG WAV files.
        EXPECT_LT(Mismatch(Words(got), Words(want), request.nChannels, 3000), 0.01);
    }
    r->Release();
}

// 1.5 GB of 720p frames and a PCM stream over several RIFFs: every frame's MD5 and every sample
// as ffmpeg decodes them.
TEST_F(AviAgainstFfmpeg, AnOpenDmlFileIsReadWhole)
{
    // The other files can be there without this one, so its absence skips this test alone.
    if (!Exists(Path(L"big.avi")))
        GTEST_SKIP() << "big.avi was not made (not enough free disk)";
    INkFileReader* r = Open(L"big.avi");
    ASSERT_NE(r, nullptr);
    const std::vector<std::string> want = FrameHashes(Path(L"big.video.md5"));
    // A listing that is missing or cut short would leave the loop below little or nothing to
    // compare.
    ASSERT_GT(want.size(), 500u);
    INkVideoStream* v = Video(r);
    ASSERT_NE(v, nullptr);
    int64_t count = 0;
    v->GetFrameCount(&count);
    EXPECT_EQ(count, static_cast<int64_t>(want.size()));
    for (int64_t n = 0; n < count && n < static_cast<int64_t>(want.size()); ++n) {
        void* pixels = nullptr;
        const BITMAPINFOHEADER* h = nullptr;
        ASSERT_EQ(v->GetFrame(n, &pixels, nullptr, &h, nullptr, nullptr, 0, nullptr), S_OK) << n;
        // Hashes stand in for the raw frames here: one 1280 by 720 frame of 24 bits is 2,764,800
        // bytes, so 500 of them already take more than 1.3 GB.
        EXPECT_EQ(Md5(static_cast<const uint8_t*>(pixels), h->biSizeImage), want[static_cast<size_t>(n)]) << "frame " << n;
        v->ReleaseFrame(pixels);
    }
    v->Release();
    int64_t length = 0;
    r->GetDuration(&length);
    // Durations count units of 100 ns, so 400,000 is 40 ms, one frame at 25 frames a second. The
    // 500 frames asked for above come to 20 seconds.
    EXPECT_GE(length, static_cast<int64_t>(want.size()) * 400000) << "the whole length, not the first RIFF's";
    // The same reference serves twice because the stream is stored as 16-bit PCM: asking for that
    // format must change nothing.
    ExpectStreamIs(r, 0, L"big.0.raw", L"big.0.raw");
    r->Release();
}

} // namespace
