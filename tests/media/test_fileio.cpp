// The file-format layer: readers for WAV, Wave64 and BMP behind the file-I/O manager.
#include "media_fixtures.h"
#include "video_fixtures.h"
#include "nkfileio.h"
#include "media/media.h"

#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <vector>

namespace {

// Gives each test a file-I/O manager and a temporary folder. Tests write a file with the fixtures,
// open it through the manager and release the reader themselves.
class FileIOTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        void* m = nullptr;
        ASSERT_EQ(NkFileIO_CreateFileIOManagerKeyedEx2(&m, nullptr, 0, 0), S_OK);
        manager = static_cast<INkFileIOManager*>(m);
    }
    void TearDown() override { manager->Release(); }

    // Takes the result the test expects, so refusals are checked here too; the reader starts as
    // null and stays so if the manager sets none.
    INkFileReader* Open(const std::wstring& path, HRESULT expect = S_OK)
    {
        INkFileReader* r = nullptr;
        EXPECT_EQ(manager->OpenReader(path.c_str(), &r), expect);
        return r;
    }

    INkFileIOManager* manager = nullptr;
    fixtures::TempDir dir;
};

// One stored format and the tag the reader should report for it. An extensible header is reported
// by the plain tag of its sub-format, so tag and reportedTag say the same in these rows.
struct AudioCase {
    const char* name;
    uint16_t tag;
    uint16_t bits;
    bool extensible;
    bool wave64;
    uint16_t reportedTag;
};

// For each stored format the test checks the stream list, the reported format, the length and the
// samples delivered as 16-bit PCM.
TEST_F(FileIOTest, AudioFormatsReadAsStoredAndAs16BitPcm)
{
    const AudioCase cases[] = {
        {"pcm8", WAVE_FORMAT_PCM, 8, false, false, WAVE_FORMAT_PCM},
        {"pcm16", WAVE_FORMAT_PCM, 16, false, false, WAVE_FORMAT_PCM},
        {"pcm24", WAVE_FORMAT_PCM, 24, false, false, WAVE_FORMAT_PCM},
        {"pcm32", WAVE_FORMAT_PCM, 32, false, false, WAVE_FORMAT_PCM},
        {"float32", WAVE_FORMAT_IEEE_FLOAT, 32, false, false, WAVE_FORMAT_IEEE_FLOAT},
        {"float64", WAVE_FORMAT_IEEE_FLOAT, 64, false, false, WAVE_FORMAT_IEEE_FLOAT},
        {"ext24", WAVE_FORMAT_PCM, 24, true, false, WAVE_FORMAT_PCM},
        {"extfloat", WAVE_FORMAT_IEEE_FLOAT, 32, true, false, WAVE_FORMAT_IEEE_FLOAT},
        {"w64pcm16", WAVE_FORMAT_PCM, 16, false, true, WAVE_FORMAT_PCM},
        {"w64float", WAVE_FORMAT_IEEE_FLOAT, 32, false, true, WAVE_FORMAT_IEEE_FLOAT},
    };
    for (const AudioCase& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::WavSpec spec;
        spec.tag = c.tag;
        spec.bits = c.bits;
        spec.extensible = c.extensible;
        spec.frames = 1000;
        // The rows write over the same two files, which works because the reader is released at
        // the end of each round.
        std::wstring path = dir.Path(c.wave64 ? L"a.w64" : L"a.wav");
        if (c.wave64)
            fixtures::WriteWave64(path, spec);
        else
            fixtures::WriteWav(path, spec);
        INkFileReader* r = Open(path);
        ASSERT_NE(r, nullptr);
        int32_t count = 0;
        EXPECT_EQ(r->GetStreamCount(&count), S_OK);
        EXPECT_EQ(count, 1);
        int32_t type = 0, index = -1;
        EXPECT_EQ(r->GetStreamType(0, &type, &index), S_OK);
        EXPECT_EQ(type, NKFIO_STREAM_AUDIO);
        EXPECT_EQ(index, 0);
        // The file has one stream, so index 1 is the first that must be refused.
        EXPECT_EQ(r->GetStreamType(1, &type, &index), E_INVALIDARG);

        // The request is made twice: without buffers it tells the sizes needed, and with buffers
        // of those sizes it fills them.
        tNKFORMATREQUEST req = {};
        ASSERT_EQ(r->GetStreamFormat(&req, 0, 1), S_OK);
        EXPECT_EQ(req.cbFormat, sizeof(WAVEFORMATEX));
        EXPECT_EQ(req.cbExtra, 32u);
        WAVEFORMATEX wfx = {};
        uint32_t desc[8] = {};
        req.pFormat = &wfx;
        req.cbFormatCap = sizeof(wfx);
        req.pExtra = desc;
        req.cbExtraCap = sizeof(desc);
        ASSERT_EQ(r->GetStreamFormat(&req, 0, 1), S_OK);
        EXPECT_EQ(req.nType, NKFIO_STREAM_AUDIO);
        EXPECT_EQ(wfx.wFormatTag, c.reportedTag);
        EXPECT_EQ(wfx.wBitsPerSample, c.bits);
        EXPECT_EQ(wfx.nChannels, 2);
        // Two channels of whole bytes: 24 bits give 2 * 24 / 8 = 6 bytes a frame.
        EXPECT_EQ(wfx.nBlockAlign, 2 * c.bits / 8);
        // The extra bytes of an extensible header are gone from the reported format, as its tag is
        // a plain one.
        EXPECT_EQ(wfx.cbSize, 0);
        EXPECT_EQ(desc[0], 32u);
        EXPECT_EQ(desc[1], 3u) << "front left and right";
        int64_t length = 0;
        r->GetDuration(&length);
        // Lengths are in units of 100 ns: 1,000 * 10,000,000 / 44,100 is 226,757.4, and the
        // fraction is dropped.
        EXPECT_EQ(length, 226757) << "1,000 frames at 44,100 Hz";

        // Delivered as 16-bit PCM: the ramp comes back exactly.
        WAVEFORMATEX want = wfx;
        want.wFormatTag = WAVE_FORMAT_PCM;
        want.wBitsPerSample = 16;
        want.nBlockAlign = 4;
        want.nAvgBytesPerSec = 4 * 44100;
        EXPECT_EQ(r->CheckFormat(0, 0, 0, &want), S_OK);
        INkMediaStream* obj = nullptr;
        ASSERT_EQ(r->CreateStream(&obj, -1, 0, 0, 0, &want), S_OK);
        INkAudioStream* audio = nullptr;
        ASSERT_EQ(obj->QueryInterface(IID_INkAudioStream, reinterpret_cast<void**>(&audio)), S_OK);
        int64_t samples = 0;
        audio->GetSampleCount(&samples);
        EXPECT_EQ(samples, 1000);
        int16_t buf[2 * 10];
        int32_t read = 0;
        // Starts at frame 500 rather than 0, so the conversion is also shown to find the right
        // byte for a frame in each stored width.
        ASSERT_EQ(audio->ReadSamples(500, buf, 10, &read), S_OK);
        EXPECT_EQ(read, 10);
        for (int i = 0; i < 10; ++i) {
            int16_t expect0 = fixtures::RampSample(500 + i, 0);
            // Eight bits keep just the upper byte of a ramp value: 0x1234 comes back as 0x1200.
            // The other formats hold all 16 bits.
            if (c.bits == 8)
                expect0 = static_cast<int16_t>(expect0 & 0xFF00);
            EXPECT_EQ(buf[2 * i], expect0) << i;
        }
        EXPECT_EQ(audio->ReadSamples(-1, buf, 10, &read), E_INVALIDARG);
        audio->Release();
        obj->Release();

        // Other rates or channel counts are not delivered.
        want.nSamplesPerSec = 48000;
        // The reader converts the sample width but not the rate; the request differs from the
        // accepted one above in its rate alone.
        EXPECT_EQ(r->CheckFormat(0, 0, 0, &want), NKFIO_E_NOCODEC);
        r->Release();
    }
}

// The audio interface of a reader's stream in the stored format, or null.
INkAudioStream* AudioOf(INkFileReader* r)
{
    INkMediaStream* obj = nullptr;
    if (FAILED(r->CreateStream(&obj, -1, 0, 0, 0, nullptr)) || !obj)
        return nullptr;
    INkAudioStream* audio = nullptr;
    obj->QueryInterface(IID_INkAudioStream, reinterpret_cast<void**>(&audio));
    // The stream object can go at once, because the audio interface holds a reference of its own,
    // which the caller releases. audio stays null when the stream is not an audio stream.
    obj->Release();
    return audio;
}

TEST_F(FileIOTest, TruncatedDataKeepsTheWholeFramesLeft)
{
    struct Case {
        const wchar_t* name;
        bool wave64;
        uint32_t cut;
        int64_t frames;
    };
    // A frame is 4 bytes, so 1,000 frames are 4,000 bytes. Cutting 5 leaves 3,995, which is 998
    // whole frames and 3 bytes over; cutting 8 leaves exactly 998. The uncut file shows that
    // nothing is lost without a cut.
    const Case cases[] = {{L"cut.wav", false, 5, 998}, {L"cut.w64", true, 8, 998}, {L"whole.wav", false, 0, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::WavSpec spec;
        spec.frames = 1000;
        spec.truncate = c.cut;
        if (c.wave64)
            fixtures::WriteWave64(dir.Path(c.name), spec);
        else
            fixtures::WriteWav(dir.Path(c.name), spec);
        INkFileReader* r = Open(dir.Path(c.name));
        ASSERT_NE(r, nullptr);
        INkAudioStream* audio = AudioOf(r);
        ASSERT_NE(audio, nullptr);
        int64_t n = 0;
        audio->GetSampleCount(&n);
        EXPECT_EQ(n, c.frames);
        audio->Release();
        r->Release();
    }
}

TEST_F(FileIOTest, DamagedAndForeignFilesAreRefused)
{
    // Builds a 44-byte WAV file with an empty data chunk; its RIFF size of 36 leaves out the first
    // 8 bytes. The parameters are the fields that the cases below set against each other.
    auto riff = [](uint16_t tag, uint16_t channels, uint16_t align, uint16_t bits) {
        std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0};
        auto put16 = [&](uint16_t v) {
            b.push_back(static_cast<uint8_t>(v));
            b.push_back(static_cast<uint8_t>(v >> 8));
        };
        put16(tag);
        put16(channels);
        // The fixed rates, low byte first: 0xAC44 is 44,100 frames a second and 0x2B110 is 176,400
        // bytes a second.
        b.insert(b.end(), {0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0});
        put16(align);
        put16(bits);
        b.insert(b.end(), {'d', 'a', 't', 'a', 0, 0, 0, 0});
        return b;
    };
    struct Case {
        const wchar_t* name;
        std::vector<uint8_t> bytes;
        HRESULT result;
    };
    // Two kinds of refusal: no reader knows the first two files, while the others carry a known
    // signature and fail on what follows. Two channels of 16 bits need 4 bytes, not 3; one format
    // chunk claims far more bytes than the file has; the bitmap is 0 pixels wide.
    std::vector<Case> cases = {
        {L"empty.wav", {}, NKFIO_E_NOREADER},
        {L"text.wav", {'h', 'e', 'l', 'l', 'o'}, NKFIO_E_NOREADER},
        {L"align.wav", riff(1, 2, 3, 16), NKFIO_E_BADDATA},
        {L"nochannels.wav", riff(1, 0, 4, 16), NKFIO_E_BADDATA},
        {L"bits.wav", riff(1, 2, 6, 20), NKFIO_E_BADDATA},
        {L"nodata.wav", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, NKFIO_E_BADDATA},
        {L"hugefmt.wav", {'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0xFF, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 0xF0, 0xFF,
                          0xFF, 0xFF},
         NKFIO_E_BADDATA},
        {L"bmpzero.bmp", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0,
                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         NKFIO_E_BADDATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::WriteBytes(dir.Path(c.name), c.bytes);
        INkFileReader* r = Open(dir.Path(c.name), c.result);
        EXPECT_EQ(r, nullptr);
    }
    INkFileReader* r = Open(dir.Path(L"nothere.wav"), NKFIO_E_NOTFOUND);
    EXPECT_EQ(r, nullptr);
    // Starts at a value that is neither valid nor -1, so the check below shows that the failing
    // call wrote to it.
    int32_t index = 5;
    EXPECT_EQ(manager->FindReaderForPath(dir.Path(L"text.wav").c_str(), &index), NKFIO_E_NOREADER);
    EXPECT_EQ(index, -1);
}

TEST_F(FileIOTest, BitmapIsOneStillFrame)
{
    // Both row orders must give the same bottom-up frame, so the reader has to turn the top-down
    // file over.
    for (bool topDown : {false, true}) {
        SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
        fixtures::WriteBmp(dir.Path(L"a.bmp"), 5, 3, 24, topDown);
        INkFileReader* r = Open(dir.Path(L"a.bmp"));
        ASSERT_NE(r, nullptr);
        uint8_t header[1064] = {};
        uint8_t vf[64] = {};
        tNKFORMATREQUEST req = {};
        req.pFormat = header;
        req.cbFormatCap = sizeof(header);
        req.pExtra = vf;
        req.cbExtraCap = sizeof(vf);
        ASSERT_EQ(r->GetStreamFormat(&req, 0, 1), S_OK);
        EXPECT_EQ(req.nType, NKFIO_STREAM_VIDEO);
        const BITMAPINFOHEADER* bih = reinterpret_cast<const BITMAPINFOHEADER*>(header);
        EXPECT_EQ(bih->biWidth, 5);
        EXPECT_EQ(bih->biHeight, 3) << "frames are bottom-up";
        EXPECT_EQ(bih->biBitCount, 24);
        INkMediaStream* obj = nullptr;
        ASSERT_EQ(r->CreateStream(&obj, -1, 0, 0, 0, nullptr), S_OK);
        INkVideoStream* video = nullptr;
        ASSERT_EQ(obj->QueryInterface(IID_INkVideoStream, reinterpret_cast<void**>(&video)), S_OK);
        double rate = -1;
        video->GetFrameRate(&rate);
        // A rate of 0 goes with a still picture; code that divides by the rate has to allow for
        // it.
        EXPECT_EQ(rate, 0.0);
        int64_t frames = 0;
        video->GetFrameCount(&frames);
        EXPECT_EQ(frames, 1);
        void* pixels = nullptr;
        const BITMAPINFOHEADER* fmt = nullptr;
        ASSERT_EQ(video->GetFrame(0, &pixels, nullptr, &fmt, nullptr, nullptr, 0, nullptr), S_OK);
        const uint8_t* p = static_cast<const uint8_t*>(pixels);
        // Stored row y holds bytes y * 7 + x; the bottom row comes first.
        int firstStored = topDown ? 2 : 0;
        // The bottom row of the top-down file is its last stored one, row 2, with bytes 14 and 15.
        // In the bottom-up file it is row 0, with bytes 0 and 1.
        EXPECT_EQ(p[0], static_cast<uint8_t>(firstStored * 7));
        EXPECT_EQ(p[1], static_cast<uint8_t>(firstStored * 7 + 1));
        video->ReleaseFrame(pixels);
        video->Release();
        obj->Release();
        r->Release();
    }
}

// A file's first 4 KB are read once for its type and header; chunks that reach past them are
// read from the file. A comment text moves the data chunk's header around that boundary: just
// before it, across it, on it and after it.
TEST_F(FileIOTest, HeaderAcrossTheFirstBytesReadAtOnce)
{
    // RIFF header, "fmt " chunk and the LIST and item headers: the text starts at byte 56, and
    // the data chunk's header follows the text's even-padded size.
    const size_t lengths[] = {4031, 4035, 4039, 4090};
    // 4,031 letters are padded to 4,032, so the data chunk's header starts at 56 + 4,032 = 4,088
    // and its 8 bytes end at 4,096. 4,035 puts it at 4,092, across the boundary, 4,039 at 4,096,
    // and 4,090 past it.
    for (size_t length : lengths) {
        SCOPED_TRACE(length);
        fixtures::WavSpec spec;
        spec.frames = 3000;
        std::string comment(length, 'c');
        // A different last letter shows a text that has the right length but was put together
        // wrongly at its end.
        comment.back() = 'z';
        spec.info = {{"ICMT", comment}};
        fixtures::WriteWav(dir.Path(L"long.wav"), spec);
        INkFileReader* r = Open(dir.Path(L"long.wav"));
        ASSERT_NE(r, nullptr);
        INkMetadata* meta = nullptr;
        ASSERT_EQ(r->GetMetadata(&meta), S_OK);
        std::vector<wchar_t> text(length + 8);
        EXPECT_EQ(meta->GetText(0x544D4349 /* ICMT */, text.data(), static_cast<int32_t>(text.size())), S_OK);
        EXPECT_EQ(wcslen(text.data()), length);
        EXPECT_EQ(text[length - 1], L'z');
        meta->Release();
        INkAudioStream* audio = AudioOf(r);
        ASSERT_NE(audio, nullptr);
        int64_t n = 0;
        audio->GetSampleCount(&n);
        EXPECT_EQ(n, 3000);
        int16_t samples[4] = {};
        int32_t got = 0;
        // The last two frames are read: a data chunk found a few bytes off would give other ramp
        // values or too few frames.
        EXPECT_EQ(audio->ReadSamples(2998, samples, 2, &got), S_OK);
        EXPECT_EQ(got, 2);
        EXPECT_EQ(samples[0], fixtures::RampSample(2998, 0));
        // The samples are interleaved, so element 3 is the right channel of the second frame read.
        EXPECT_EQ(samples[3], fixtures::RampSample(2999, 1));
        audio->Release();
        r->Release();
    }
}

TEST_F(FileIOTest, InfoTextsThroughTheMetadataObject)
{
    fixtures::WavSpec spec;
    spec.info = {{"TAPE", "Reel 9"}, {"ICMT", "odd"}};
    fixtures::WriteWav(dir.Path(L"a.wav"), spec);
    INkFileReader* r = Open(dir.Path(L"a.wav"));
    ASSERT_NE(r, nullptr);
    INkMetadata* meta = nullptr;
    ASSERT_EQ(r->GetMetadata(&meta), S_OK);
    wchar_t text[100];
    // A text is named by its four letters read as a little-endian number: T, A, P, E are 54, 41,
    // 50, 45 and make 0x45504154.
    EXPECT_EQ(meta->GetText(0x45504154 /* TAPE */, text, 100), S_OK);
    EXPECT_STREQ(text, L"Reel 9");
    EXPECT_EQ(meta->GetText(0x454D4954, text, 100), NKFIO_E_NOTFOUND);
    // Four characters hold three letters and the terminating null. S_FALSE is still a success
    // code, so a caller testing with SUCCEEDED does not notice the cut.
    EXPECT_EQ(meta->GetText(0x45504154, text, 4), S_FALSE) << "cut to the buffer";
    EXPECT_STREQ(text, L"Ree");
    meta->Release();
    // Closing and opening the reader again.
    EXPECT_EQ(r->Close(), S_OK);
    // S_FALSE says that there was nothing to do. Reconnect does not open a closed reader: the Open
    // after it still returns S_OK, which the second Open no longer does.
    EXPECT_EQ(r->Close(), S_FALSE);
    EXPECT_EQ(r->Reconnect(), S_FALSE);
    EXPECT_EQ(r->Open(12, 32), S_OK);
    EXPECT_EQ(r->Open(12, 32), S_FALSE);
    r->Release();
}

// A "loop" chunk gives the loop information through the metadata object; a file without one, or
// with one too short to hold it, offers none.
TEST_F(FileIOTest, ALoopChunkGivesTheLoopInformation)
{
    // Little-endian fields that the checks below read back: the flags at byte 0, the root note at
    // 4, the beats at 12, the meter from 16 and the tempo as a float at 20. A chunk of 20 bytes
    // therefore lacks exactly the tempo.
    const uint8_t loop[24] = {0x04, 0, 0, 0, 0x3C, 0, 0, 0x80, 0, 0, 0, 0, 8, 0, 0, 0, 4, 0, 4, 0,
                              0x00, 0x00, 0x8C, 0x42 /* 70.0f */};
    struct Case {
        const char* label;
        std::vector<uint8_t> chunk;
        bool offered;
    } cases[] = {
        {"a loop", std::vector<uint8_t>(loop, loop + 24), true},
        {"no chunk", {}, false},
        {"a chunk too short", std::vector<uint8_t>(loop, loop + 20), false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        fixtures::WavSpec spec;
        spec.frames = 4000;
        spec.loop = k.chunk;
        // The chunk's length is part of the name, so the three cases get loop24.wav, loop0.wav and
        // loop20.wav.
        const std::wstring path = dir.Path((std::wstring(L"loop") + std::to_wstring(k.chunk.size()) + L".wav").c_str());
        fixtures::WriteWav(path, spec);
        INkFileReader* r = Open(path);
        ASSERT_NE(r, nullptr);
        INkMetadata* meta = nullptr;
        ASSERT_EQ(r->GetMetadata(&meta), S_OK);
        INkLoopInfo* info = nullptr;
        const HRESULT hr = meta->QueryInterface(IID_INkLoopInfo, reinterpret_cast<void**>(&info));
        // Compares the two truths, so an interface offered where there is no usable chunk fails as
        // well as one that is missing.
        EXPECT_EQ(k.offered, hr == S_OK);
        if (info) {
            tLOOPINFO read = {};
            EXPECT_EQ(S_OK, info->GetLoopInfo(&read, sizeof(read)));
            EXPECT_EQ(0x4u, read.dwFlags);
            EXPECT_EQ(0x8000003Cu, read.dwRootNote);
            EXPECT_EQ(8u, read.nBeats);
            EXPECT_EQ(4, read.wMeterNum);
            EXPECT_EQ(70.0f, read.fTempo);
            // The same object answers for its metadata face.
            INkMetadata* again = nullptr;
            EXPECT_EQ(S_OK, info->QueryInterface(IID_INkMetadata, reinterpret_cast<void**>(&again)));
            // The pointers must be equal, not just both valid. The query added a reference, which
            // is why it is released on its own.
            EXPECT_EQ(meta, again);
            if (again)
                again->Release();
            info->Release();
        }
        meta->Release();
        // The samples are all there whatever follows them.
        INkAudioStream* audio = AudioOf(r);
        ASSERT_NE(audio, nullptr);
        int64_t n = 0;
        audio->GetSampleCount(&n);
        EXPECT_EQ(4000, n);
        audio->Release();
        r->Release();
    }
}

// The marker stream's entry count, read from its header.
uint32_t MarkerCount(INkFileReader* r, HRESULT* hr)
{
    INkMetadata* meta = nullptr;
    *hr = r->GetMetadata(&meta);
    if (FAILED(*hr))
        return 0;
    IStream* s = nullptr;
    *hr = meta->GetMarkerStream(&s);
    // The metadata object is released before the stream is read: the stream has to live without
    // it.
    meta->Release();
    if (FAILED(*hr))
        return 0;
    // The header is three 32-bit words and the count is the third. Fewer than 12 bytes read gives
    // 0, with hr still telling of success.
    uint32_t head[3] = {};
    ULONG got = 0;
    s->Read(head, 12, &got);
    s->Release();
    return got == 12 ? head[2] : 0;
}

TEST_F(FileIOTest, CuePointsGiveAMarkerStreamWithinWhatTheFileHolds)
{
    fixtures::WavSpec spec;
    spec.cues = {{100, 0, "a"}, {200, 50, "b"}};
    std::wstring path = dir.Path(L"cues.wav");
    fixtures::WriteWav(path, spec);
    INkFileReader* r = Open(path);
    ASSERT_NE(r, nullptr);
    HRESULT hr;
    EXPECT_EQ(MarkerCount(r, &hr), 2u);
    EXPECT_EQ(hr, S_OK);
    r->Release();

    // A cue chunk that claims more points than it holds gives the points it holds; a file
    // without cue points offers no marker stream.
    std::vector<uint8_t> b = fixtures::ReadBytes(path);
    size_t at = 0;
    // Looks for the chunk's four letters from byte 12, after the RIFF header, one byte at a time.
    // The 8 bytes added step over the letters and the chunk size to the point count.
    for (size_t i = 12; i + 8 <= b.size(); ++i)
        if (memcmp(&b[i], "cue ", 4) == 0) {
            at = i + 8;
            break;
        }
    ASSERT_NE(at, 0u);
    uint32_t huge = 0xFFFFFFFF;
    // Only the count is changed. The chunk size still tells of two points, and that has to win
    // over the count.
    memcpy(&b[at], &huge, 4);
    fixtures::WriteBytes(path, b);
    r = Open(path);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(MarkerCount(r, &hr), 2u);
    r->Release();

    fixtures::WavSpec plain;
    fixtures::WriteWav(dir.Path(L"plain.wav"), plain);
    r = Open(dir.Path(L"plain.wav"));
    ASSERT_NE(r, nullptr);
    MarkerCount(r, &hr);
    // The metadata object itself is there for a plain file; it is the request for the marker
    // stream that is refused.
    EXPECT_EQ(hr, E_NOTIMPL);
    r->Release();
}

TEST_F(FileIOTest, CuePointsOfEveryCueChunkKeepToOneBound)
{
    // Further full cue chunks after the file's own: the points of all of them together are
    // bounded as one chunk's are.
    fixtures::WavSpec spec;
    spec.cues = {{100, 0, "a"}};
    std::wstring path = dir.Path(L"many.wav");
    fixtures::WriteWav(path, spec);
    std::vector<uint8_t> b = fixtures::ReadBytes(path);
    // The bound the test expects for one chunk. With the file's own point there are 1 + 4,096 +
    // 4,096 = 8,193 points, of which 4,096 may come through.
    const uint32_t kPoints = 4096;
    for (int chunk = 0; chunk < 2; ++chunk) {
        // A chunk holds its count and 24 bytes a point: 4 + 4,096 * 24 = 98,308 bytes, an even
        // number that needs no padding byte.
        uint32_t size = 4 + kPoints * 24;
        size_t at = b.size();
        b.resize(at + 8 + size);
        memcpy(&b[at], "cue ", 4);
        memcpy(&b[at + 4], &size, 4);
        memcpy(&b[at + 8], &kPoints, 4);
        for (uint32_t i = 0; i < kPoints; ++i) {
            // In a point the id comes first and the sample position last, at byte 20. The ids
            // start at 1,000, away from the file's own point, and differ from one another within a
            // chunk.
            uint8_t* p = &b[at + 12 + i * 24];
            uint32_t id = 1000 + i, sample = i;
            memset(p, 0, 24);
            memcpy(p, &id, 4);
            memcpy(p + 20, &sample, 4);
        }
    }
    // The RIFF size leaves out the first 8 bytes. Without the new value the added chunks would lie
    // outside the RIFF and might not be looked at.
    uint32_t riff = static_cast<uint32_t>(b.size() - 8);
    memcpy(&b[4], &riff, 4);
    fixtures::WriteBytes(path, b);
    INkFileReader* r = Open(path);
    ASSERT_NE(r, nullptr);
    HRESULT hr;
    EXPECT_EQ(MarkerCount(r, &hr), kPoints);
    EXPECT_EQ(hr, S_OK);
    r->Release();
}

// Reads what a damaged file's reader offers: its streams' formats and samples or frames, its
// texts and its markers.
void ExerciseReader(INkFileReader* r)
{
    int32_t count = 0;
    if (FAILED(r->GetStreamCount(&count)))
        return;
    // At most four streams are read, which bounds the work for a file whose stream count was
    // damaged.
    for (int32_t i = 0; i < count && i < 4; ++i) {
        tNKFORMATREQUEST req = {};
        // The sizes are asked for first. A reader that names more than 4,096 bytes for either part
        // is passed over, so a damaged size does not turn into a large buffer.
        if (FAILED(r->GetStreamFormat(&req, i, 1)) || req.cbFormat > 4096 || req.cbExtra > 4096)
            continue;
        // One byte more than needed, so that the pointers are valid even for a size of 0.
        std::vector<uint8_t> format(req.cbFormat + 1), extra(req.cbExtra + 1);
        req.pFormat = format.data();
        req.cbFormatCap = req.cbFormat;
        req.pExtra = extra.data();
        req.cbExtraCap = req.cbExtra;
        r->GetStreamFormat(&req, i, 1);
        INkMediaStream* obj = nullptr;
        if (FAILED(r->CreateStream(&obj, -1, i, 0, 0, nullptr)) || !obj)
            continue;
        INkAudioStream* audio = nullptr;
        INkVideoStream* video = nullptr;
        if (SUCCEEDED(obj->QueryInterface(IID_INkAudioStream, reinterpret_cast<void**>(&audio)))) {
            int64_t samples = 0;
            audio->GetSampleCount(&samples);
            // Room for the 8 frames of a read at up to 512 bytes a frame.
            std::vector<uint8_t> buf(64 * 64);
            int32_t read = 0;
            audio->ReadSamples(0, buf.data(), 8, &read);
            // Reads at the start, at the last 8 frames and just past the end. The results are not
            // judged, as a damaged file may fail any of them.
            if (samples > 8)
                audio->ReadSamples(samples - 8, buf.data(), 8, &read);
            audio->ReadSamples(samples, buf.data(), 8, &read);
            audio->Release();
        } else if (SUCCEEDED(obj->QueryInterface(IID_INkVideoStream, reinterpret_cast<void**>(&video)))) {
            void* pixels = nullptr;
            const BITMAPINFOHEADER* header = nullptr;
            const void* videoFormat = nullptr;
            int64_t got = 0;
            int64_t frames = 0;
            video->GetFrameCount(&frames);
            // The first frame, the last one and one past the end. With no frames at all these are
            // 0, -1 and 0, so a negative number is tried as well.
            for (int64_t n : {int64_t(0), frames - 1, frames}) {
                if (video->GetFrame(n, &pixels, nullptr, &header, &videoFormat, &got, 0, nullptr) != S_OK)
                    continue;
                // Every byte of the frame its header describes can be read.
                ASSERT_NE(header, nullptr);
                const int32_t h = header->biHeight < 0 ? -header->biHeight : header->biHeight;
                // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) /
                // 32 * 4 gives 16 bytes. The height is made positive before this, since a top-down
                // header has it negative.
                const uint32_t bytes = ((header->biWidth * header->biBitCount + 31) / 32) * 4 * static_cast<uint32_t>(h);
                volatile uint8_t sum = 0;
                // Steps of 61 bytes touch every memory page of the frame at little cost, and the
                // last byte is read separately because the steps may miss it. The sum is volatile
                // so that the reads are not optimized away.
                for (uint32_t k = 0; k < bytes; k += 61)
                    sum = static_cast<uint8_t>(sum + static_cast<const uint8_t*>(pixels)[k]);
                sum = static_cast<uint8_t>(sum + static_cast<const uint8_t*>(pixels)[bytes - 1]);
                video->ReleaseFrame(pixels);
            }
            video->Release();
        }
        obj->Release();
    }
    INkMetadata* meta = nullptr;
    if (SUCCEEDED(r->GetMetadata(&meta)) && meta) {
        wchar_t text[64];
        meta->GetText(0x45504154 /* TAPE */, text, 64);
        IStream* markers = nullptr;
        if (SUCCEEDED(meta->GetMarkerStream(&markers)) && markers) {
            tNKLIST* list = nullptr;
            // The markers are read into a real list, so the parsing of damaged marker data is run
            // too, not just the making of the stream.
            NkList_CreateExZ(&list, sizeof(tMEDIAMARKER), 4, 4, 0, 0, nullptr, nullptr);
            Media_ReadMarkerList(markers, list, nullptr, 1, 25.0, 1000, -1, 0, 0, 0);
            NkList_Destroy(list);
            markers->Release();
        }
        meta->Release();
    }
}

// Valid WAV, Wave64, BMP, AVI and PNG files mutated in seeded, repeatable ways (truncations, bit flips,
// overwritten words, chunk sizes and counts), each opened and read as far as its reader lets.
TEST_F(FileIOTest, MutatedFilesOpenOrAreRefusedWithoutACrash)
{
    // The base files are small but carry texts, cue points and labels, so that the mutations meet
    // sizes and counts of several kinds.
    fixtures::WavSpec cued;
    cued.frames = 300;
    cued.info = {{"TAPE", "Reel 1"}};
    cued.cues = {{10, 0, "a"}, {20, 100, "region"}, {30, 0, ""}};
    fixtures::WriteWav(dir.Path(L"base.wav"), cued);
    fixtures::WavSpec w64;
    w64.frames = 300;
    w64.bits = 24;
    fixtures::WriteWave64(dir.Path(L"base.w64"), w64);
    fixtures::WriteBmp(dir.Path(L"base.bmp"), 9, 5, 24);
    fixtures::AviSpec avi;
    avi.width = 12;
    avi.height = 6;
    avi.frames = 4;
    fixtures::WriteAvi(dir.Path(L"base.avi"), avi);
    fixtures::WritePng(dir.Path(L"base.png"), fixtures::NumberedFrame(12, 6, 3));
    const std::vector<uint8_t> bases[] = {fixtures::ReadBytes(dir.Path(L"base.wav")),
                                          fixtures::ReadBytes(dir.Path(L"base.w64")),
                                          fixtures::ReadBytes(dir.Path(L"base.bmp")),
                                          fixtures::ReadBytes(dir.Path(L"base.avi")),
                                          fixtures::ReadBytes(dir.Path(L"base.png"))};
    const size_t kBases = sizeof(bases) / sizeof(bases[0]);
    // Values at the edges of signed and unsigned arithmetic. 0xFFFFFFE8 is 2^32 - 24, so adding 24
    // to it wraps to 0 in 32 bits. The draw below names the number of entries, 9, and has to
    // follow a change here.
    const uint32_t words[] = {0, 1, 3, 24, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFE8u, 65536};
    // A fixed start value makes every run produce the same files, so a failing case can be
    // repeated.
    uint32_t state = 0x6A5Eu;
    auto next = [&](uint32_t n) {
        // Gives a number from 0 to n - 1, or 0 for n = 0. The low 8 bits are dropped because in a
        // generator of this kind, modulo 2^32, they repeat after a short while.
        state = state * 1664525u + 1013904223u;
        return n ? (state >> 8) % n : 0u;
    };
    std::wstring path = dir.Path(L"probe.bin");
    int opened = 0;
    const int kCases = 5000;
    for (int i = 0; i < kCases; ++i) {
        // The bases take turns, so each of the five gets 1,000 of the 5,000 cases. The index tests
        // further down rely on their order in the array.
        const std::vector<uint8_t>& base = bases[static_cast<size_t>(i) % kBases];
        std::vector<uint8_t> b = base;
        switch (next(4)) {
        case 0:
            // Cuts the file to some shorter length, which may be 0.
            b.resize(next(static_cast<uint32_t>(b.size())));
            break;
        case 1:
            // Flips one to six bits. The same bit can be drawn twice, which leaves it as it was.
            for (uint32_t n = 1 + next(6); n; --n)
                b[next(static_cast<uint32_t>(b.size()))] ^= static_cast<uint8_t>(1u << next(8));
            break;
        default: {
            // A word in the headers, where the sizes and counts stand.
            // (An AVI's headers reach past the first 160 bytes: its stream header and frame format.)
            const uint32_t head = i % kBases == 3 ? 236 : 156;
            // Keeps the 4-byte word inside the file. With a head of 156 the last position drawn is
            // 155, so the word ends within the first 160 bytes; a shorter file gives its own
            // length less 4.
            uint32_t limit = b.size() < head + 4 ? static_cast<uint32_t>(b.size()) - 4 : head;
            uint32_t at = next(limit);
            // For the first three bases, half of these draws go to the end of the file instead, to
            // a word that starts 4 to 99 bytes before it.
            if (i % kBases < 3 && base.size() > 200 && next(2))
                at = static_cast<uint32_t>(b.size()) - 4 - next(96);   // the cue and label chunks at the end
            uint32_t w = words[next(9)];
            memcpy(&b[at], &w, 4);
            break;
        }
        }
        fixtures::WriteBytes(path, b);
        INkFileReader* r = nullptr;
        // Calls the manager directly, since the fixture's Open wants to know the result
        // beforehand.
        HRESULT hr = manager->OpenReader(path.c_str(), &r);
        if (SUCCEEDED(hr) && r) {
            ++opened;
            ExerciseReader(r);
            r->Release();
        } else {
            EXPECT_EQ(r, nullptr);
            // A refusal has to be one of these three results and leave no reader behind; another
            // error code fails the test.
            EXPECT_TRUE(hr == NKFIO_E_BADDATA || hr == NKFIO_E_NOREADER || hr == NKFIO_E_NOCODEC) << std::hex << hr;
        }
    }
    // More than 500 files must open and at least one must not. Outside that range the mutations
    // would be too harsh to reach the reading code, or would change nothing that matters.
    EXPECT_GT(opened, kCases / 10);
    EXPECT_LT(opened, kCases);
}

// An extensible format of a kind no reader knows holds 40 bytes whatever extra size its header
// names: the reported format keeps to those bytes.
TEST_F(FileIOTest, AnExtensibleFormatOfAnUnknownKindReportsOnlyTheBytesItHolds)
{
    static const uint8_t unknown[16] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
                                        0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF};
    // 22 is the true extra size, as 18 bytes of plain header and 22 more make 40. The others claim
    // more than the format has, up to the largest 16-bit number.
    for (uint16_t named : {uint16_t(22), uint16_t(23), uint16_t(4096), uint16_t(65018), uint16_t(65535)}) {
        SCOPED_TRACE(named);
        fixtures::WavSpec spec;
        spec.extensible = true;
        spec.extensibleSize = named;
        spec.subFormat = unknown;
        fixtures::WriteWav(dir.Path(L"unknown.wav"), spec);
        INkFileReader* r = Open(dir.Path(L"unknown.wav"));
        ASSERT_NE(r, nullptr);
        tNKFORMATREQUEST req = {};
        ASSERT_EQ(r->GetStreamFormat(&req, 0, 1), S_OK);
        EXPECT_EQ(req.cbFormat, 40u);
        // Larger than 18 + 65,535 bytes, the most a named size could lead to, and filled with a
        // mark. A copy that goes too far stays inside the buffer and shows at byte 40.
        std::vector<uint8_t> format(70000, 0xEE);
        req = {};
        req.pFormat = format.data();
        req.cbFormatCap = static_cast<uint32_t>(format.size());
        ASSERT_EQ(r->GetStreamFormat(&req, 0, 1), S_OK);
        EXPECT_EQ(req.cbFormat, 40u);
        const WAVEFORMATEX* w = reinterpret_cast<const WAVEFORMATEX*>(format.data());
        EXPECT_EQ(w->wFormatTag, WAVE_FORMAT_EXTENSIBLE);
        EXPECT_EQ(w->cbSize, 22);
        // The sub-format starts at byte 24: 18 bytes of plain header, 2 of valid bits and 4 of
        // channel mask come before it.
        EXPECT_EQ(memcmp(format.data() + 24, unknown, 16), 0) << "the sub-format as stored";
        EXPECT_EQ(format[40], 0xEE) << "nothing past the 40 bytes";
        r->Release();
    }
}

// A frame is one buffer: one whose size does not fit the address space is refused at open, also
// where a 32-bit product of its sizes wraps to nothing. The pixels are a sparse file.
TEST_F(FileIOTest, AFrameTooLargeForTheAddressSpaceIsRefusedAtOpen)
{
    struct Case {
        const wchar_t* name;
        int32_t width, height;
        uint16_t bits;
        HRESULT result;
    };
    const Case cases[] = {
        {L"4gib.bmp", 32768, 32768, 32, NKFIO_E_BADDATA},       // 4 GiB: wraps to 0 bytes in 32 bits
        {L"4gibtop.bmp", 32768, -32768, 32, NKFIO_E_BADDATA},   // the same, top-down
        {L"3gib.bmp", 32768, 32768, 24, NKFIO_E_BADDATA},
        {L"2gib.bmp", 32768, 16384, 32, NKFIO_E_BADDATA},
        {L"1gib.bmp", 16384, 16384, 32, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " x " << c.bits);
        // Starts as 54 zero bytes, the 14-byte file header and the 40-byte bitmap header. What is
        // not set below stays 0, the stored image size among it, so the reader has to work out the
        // size from the dimensions.
        std::vector<uint8_t> h(54, 0);
        auto put32 = [&](size_t at, uint32_t v) { memcpy(&h[at], &v, 4); };
        h[0] = 'B';
        h[1] = 'M';
        put32(10, 54);
        put32(14, 40);
        put32(18, static_cast<uint32_t>(c.width));
        put32(22, static_cast<uint32_t>(c.height));
        h[26] = 1;
        h[28] = static_cast<uint8_t>(c.bits);
        std::wstring path = dir.Path(c.name);
        fixtures::WriteBytes(path, h);
        // Worked out in 64 bits, as the first case shows: 32,768 pixels of 4 bytes are 131,072
        // bytes a row, and 32,768 rows make 2^32, which 32 bits would hold as 0. The accepted case
        // comes to 65,536 * 16,384 = 1,073,741,824 bytes.
        uint64_t stride = ((static_cast<uint64_t>(c.width) * c.bits + 31) / 32) * 4;
        uint64_t height = static_cast<uint64_t>(c.height < 0 ? -static_cast<int64_t>(c.height) : c.height);
        HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        DWORD got = 0;
        // Marked sparse before it is extended, so the gigabytes of pixels that are not written
        // need next to no disk space.
        DeviceIoControl(f, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &got, nullptr);
        LARGE_INTEGER end;
        end.QuadPart = static_cast<LONGLONG>(54 + stride * height);
        ASSERT_TRUE(SetFilePointerEx(f, end, nullptr, FILE_BEGIN));
        ASSERT_TRUE(SetEndOfFile(f));
        // The handle shares nothing, so the reader could not open the file while it is held.
        CloseHandle(f);
        INkFileReader* r = Open(path, c.result);
        if (SUCCEEDED(c.result)) {
            ASSERT_NE(r, nullptr);
            uint8_t header[1064] = {};
            tNKFORMATREQUEST req = {};
            req.pFormat = header;
            req.cbFormatCap = sizeof(header);
            ASSERT_EQ(r->GetStreamFormat(&req, 0, 1), S_OK);
            // The header in the file has an image size of 0, so this value is the reader's own.
            EXPECT_EQ(reinterpret_cast<const BITMAPINFOHEADER*>(header)->biSizeImage, stride * height);
            r->Release();
        } else {
            EXPECT_EQ(r, nullptr);
        }
        // Removed after each case, once the reader is released, so that the large files do not
        // gather in the folder.
        DeleteFileW(path.c_str());
    }
}

} // namespace
