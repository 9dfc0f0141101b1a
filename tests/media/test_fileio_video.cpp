// The video readers of the file-format layer: AVI clips, PNG and JPEG stills, image sequences and
// generated media; frames at their numbers, decode scales, and files whose headers lie.
#include "avi_fixtures.h"
#include "media_fixtures.h"
#include "reader_test.h"
#include "video_fixtures.h"
#include "nkdib.h"
#include "nkfileio.h"

#include <gtest/gtest.h>

#include <string.h>

#include <cstdlib>

#include <string>
#include <vector>

namespace {

// Reduces a decoded frame to the number drawn in its pixels, so a test can tell from one integer
// whether the right image came back. The directory and the manager that the tests use come from
// the base fixture.
class VideoReaderTest : public fixtures::ReaderTest {
protected:
    // The stream comes with a reference that the caller gives back; the tests release it before
    // they release its reader.
    static INkVideoStream* Stream(INkFileReader* r) { return fixtures::VideoStreamOf(r); }

    // The stamped number of frame n (or -1), with the header it came with.
    static int64_t FrameNumber(INkVideoStream* v, int64_t n, BITMAPINFOHEADER* header = nullptr)
    {
        void* pixels = nullptr;
        const BITMAPINFOHEADER* h = nullptr;
        int64_t got = -1;
        // A failed GetFrame gives -2, apart from the -1 of a frame without a readable stamp. It
        // leaves the caller's header untouched and has no pixels to release.
        if (v->GetFrame(n, &pixels, nullptr, &h, nullptr, &got, 0, nullptr) != S_OK)
            return -2;
        const int32_t height = h->biHeight < 0 ? -h->biHeight : h->biHeight;
        // DIB rows are padded to a multiple of four bytes: 128 pixels of 24 bits make 3072 bits,
        // or 384 bytes. A width of 3 needs 72 bits and takes 12 bytes.
        const int32_t stride = ((h->biWidth * h->biBitCount + 31) / 32) * 4;
        // A negative height means the top row is first in memory. With a positive one the rows run
        // bottom-up and the top row is the last, height - 1 strides in.
        const uint8_t* top = static_cast<const uint8_t*>(pixels) +
                             (h->biHeight < 0 ? 0 : static_cast<size_t>(stride) * (height - 1));
        const int64_t number = fixtures::ReadStamp(top, h->biWidth, h->biBitCount / 8);
        // The header is copied and the stamp read while the frame is still held; after
        // ReleaseFrame neither pointer is used.
        if (header)
            *header = *h;
        v->ReleaseFrame(pixels);
        return number;
    }

};

TEST_F(VideoReaderTest, AviFramesComeBackAtTheirNumbersAtEveryRate)
{
    const struct {
        uint32_t rate, scale;
        uint16_t bits;
        bool topDown;
        bool index;
    } cases[] = {
        {24000, 1001, 24, false, true}, {25, 1, 32, true, true}, {30000, 1001, 24, true, false}, {30, 1, 32, false, true},
    };
    for (const auto& c : cases) {
        // Frames per thousand seconds, in whole numbers, names the failing case: 24000 / 1001
        // shows as 23976 and 30000 / 1001 as 29970, which tells it from the plain 30 at 30000.
        SCOPED_TRACE(c.rate * 1000 / c.scale);
        fixtures::AviSpec spec;
        spec.rate = c.rate;
        spec.scale = c.scale;
        spec.bits = c.bits;
        spec.topDown = c.topDown;
        spec.index = c.index;
        spec.frames = 12;
        const std::wstring path = dir.Path(L"clip.avi");
        fixtures::WriteAvi(path, spec);
        INkFileReader* r = Open(path);
        ASSERT_NE(r, nullptr);
        INkVideoStream* v = Stream(r);
        ASSERT_NE(v, nullptr);
        double rate = 0;
        int64_t count = 0, length = 0;
        v->GetFrameRate(&rate);
        v->GetFrameCount(&count);
        r->GetDuration(&length);
        EXPECT_DOUBLE_EQ(rate, static_cast<double>(c.rate) / c.scale);
        EXPECT_EQ(count, 12);
        // Durations count in units of 100 ns, rounded to the nearest by the added half: 12 frames
        // at 25 a second last 0.48 s, or 4800000.
        EXPECT_EQ(length, static_cast<int64_t>(12.0 / rate * 1e7 + 0.5));
        BITMAPINFOHEADER h = {};
        // The order jumps ahead and then back from 11 to 3, so a reader that can only run forward
        // fails here. The header checked below is that of frame 3.
        for (int64_t n : {0, 1, 7, 11, 3})
            EXPECT_EQ(FrameNumber(v, n, &h), n);
        EXPECT_EQ(h.biBitCount, c.bits);
        EXPECT_EQ(h.biHeight, c.topDown ? -spec.height : spec.height) << "the rows as stored";
        EXPECT_EQ(FrameNumber(v, 12), -2) << "past the end: no frame";
        EXPECT_EQ(FrameNumber(v, -1), -2);
        // Half size: a 32-bit bottom-up frame of half the width and height.
        ASSERT_EQ(v->SetPreviewScale(0.5), S_OK);
        // A refused scale must leave the earlier one standing: the frame read next is still
        // expected at half size, not at full size.
        EXPECT_EQ(v->SetPreviewScale(0.3), S_FALSE);
        // Only the header matters here, so the stamp's number is dropped. If the call failed, h
        // would keep the full size and the width check would catch it.
        FrameNumber(v, 5, &h);
        EXPECT_EQ(h.biWidth, spec.width / 2);
        EXPECT_EQ(h.biHeight, spec.height / 2);
        EXPECT_EQ(h.biBitCount, 32);
        v->Release();
        r->Release();
    }
}

// Put a 32-bit word into a file at a byte offset.
void Poke(const std::wstring& path, size_t at, uint32_t value)
{
    // Overwrites four existing bytes and never lengthens the file, so at + 4 must not pass its
    // end. The value goes in as it lies in memory, little-endian on Windows, which is the order
    // AVI headers use.
    std::vector<uint8_t> b = fixtures::ReadBytes(path);
    memcpy(&b[at], &value, 4);
    fixtures::WriteBytes(path, b);
}

TEST_F(VideoReaderTest, AviHeadersThatLieAreRefusedOrCutToTheFile)
{
    // Offsets in the fixture's layout: the stream header's body at 108, the frame format's at 172.
    const size_t kRate = 108 + 24, kLength = 108 + 32, kWidth = 172 + 4, kHeight = 172 + 8, kBits = 172 + 14;
    fixtures::AviSpec spec;
    spec.frames = 6;
    const std::wstring path = dir.Path(L"lie.avi");
    struct {
        const char* what;
        size_t at;
        uint32_t value;
        HRESULT open;
    } refused[] = {
        {"frame width 0", kWidth, 0, NKFIO_E_BADDATA},
        {"frame height 0", kHeight, 0, NKFIO_E_BADDATA},
        {"rows past the frame chunks", kWidth, 4096, NKFIO_E_BADDATA},
        {"a height past any chunk", kHeight, 0x7FFF, NKFIO_E_BADDATA},
        {"rate 0", kRate, 0, S_OK},   // the main header's frame time stands in
        {"an unknown bit count", kBits, 7, NKFIO_E_NOCODEC},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        // The file is written afresh for each case, so that it holds one false field and not those
        // of the cases before.
        fixtures::WriteAvi(path, spec);
        Poke(path, c.at, c.value);
        INkFileReader* r = Open(path, c.open);
        if (r)
            r->Release();
    }
    // A frame count past the file: the header says 1000, the file holds 6 and then less; the
    // open says it reads the file in part.
    fixtures::WriteAvi(path, spec);
    Poke(path, kLength, 1000);
    std::vector<uint8_t> b = fixtures::ReadBytes(path);
    // One frame chunk: 72 rows of 128 three-byte pixels are 27648 bytes, and the chunk's id and
    // size add 8.
    const size_t frameBytes = 128 * 3 * 72 + 8;
    // The index is six entries of 16 bytes and an 8-byte chunk header, 104 in all. Half a frame
    // chunk is 13828 more, so frames 0 to 4 stay whole and frame 5 does not.
    b.resize(b.size() - 16 * 6 - 8 - frameBytes / 2);   // no index, the last frame cut in half
    fixtures::WriteBytes(path, b);
    INkFileReader* r = Open(path, NKFIO_S_READINPART);
    ASSERT_NE(r, nullptr);
    INkVideoStream* v = Stream(r);
    int64_t count = 0;
    v->GetFrameCount(&count);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(FrameNumber(v, 4), 4);
    v->Release();
    r->Release();
    // An index entry whose chunk would end past the file is not a frame.
    fixtures::WriteAvi(path, spec);
    b = fixtures::ReadBytes(path);
    // The file ends with its index, and an index entry ends with its chunk's size, so the last
    // four bytes are the size of frame 5. They become 0x7FFFFFFF, far more than the file holds.
    const size_t lastSize = b.size() - 4;
    memcpy(&b[lastSize], "\xFF\xFF\xFF\x7F", 4);
    fixtures::WriteBytes(path, b);
    r = Open(path, NKFIO_S_READINPART);
    ASSERT_NE(r, nullptr);
    v = Stream(r);
    v->GetFrameCount(&count);
    EXPECT_EQ(count, 5);
    v->Release();
    r->Release();
}

TEST_F(VideoReaderTest, PngStillsAndSequencesGiveTheirImages)
{
    fixtures::WritePng(dir.Path(L"still.png"), fixtures::NumberedFrame(160, 90, 77));
    INkFileReader* r = Open(dir.Path(L"still.png"));
    ASSERT_NE(r, nullptr);
    INkVideoStream* v = Stream(r);
    ASSERT_NE(v, nullptr);
    BITMAPINFOHEADER h = {};
    EXPECT_EQ(FrameNumber(v, 0, &h), 77);
    EXPECT_EQ(h.biWidth, 160);
    EXPECT_EQ(h.biHeight, 90);
    ASSERT_EQ(v->SetPreviewScale(0.25), S_OK);
    FrameNumber(v, 0, &h);
    EXPECT_EQ(h.biWidth, 40);
    v->Release();
    r->Release();

    // A JPEG still: its size from its header, its pixels (near enough) from the platform's decoder.
    {
        fixtures::Frame f = fixtures::NumberedFrame(96, 54, 5);
        // One flat colour replaces the stamp, because lossy compression hardly shifts a flat area.
        // It also makes the order of the rows irrelevant when the pixels are copied and compared.
        for (uint32_t& p : f.pixels)
            p = 0xFF2080C0u;
        BITMAPINFOHEADER* dib = NkDibCreate32(96, 54);
        ASSERT_NE(dib, nullptr);
        memcpy(NkDibGetBits(dib), f.pixels.data(), f.pixels.size() * 4);
        ASSERT_EQ(NkSaveDiskJpegDib(dir.Path(L"still.jpg").c_str(), dib, nullptr, nullptr, nullptr), 0);
        NkDibFree(dib, 0);
        r = Open(dir.Path(L"still.jpg"));
        ASSERT_NE(r, nullptr);
        v = Stream(r);
        void* pixels = nullptr;
        const BITMAPINFOHEADER* hj = nullptr;
        ASSERT_EQ(v->GetFrame(0, &pixels, nullptr, &hj, nullptr, nullptr, 0, nullptr), S_OK);
        EXPECT_EQ(hj->biWidth, 96);
        EXPECT_EQ(hj->biHeight, 54);
        // The pixel at column 48 of row 27, in the middle of the image. In memory 0xFF2080C0 lies
        // as blue C0, green 80, red 20, and each may be off by 8.
        const uint8_t* px = static_cast<const uint8_t*>(pixels) + 4 * (96 * 27 + 48);
        EXPECT_NEAR(px[0], 0xC0, 8);
        EXPECT_NEAR(px[1], 0x80, 8);
        EXPECT_NEAR(px[2], 0x20, 8);
        v->ReleaseFrame(pixels);
        v->Release();
        r->Release();
        // Cut short after its header: opened by its size, refused when a frame is asked for.
        std::vector<uint8_t> bytes = fixtures::ReadBytes(dir.Path(L"still.jpg"));
        bytes.resize(bytes.size() / 2);
        fixtures::WriteBytes(dir.Path(L"cut.jpg"), bytes);
        r = Open(dir.Path(L"cut.jpg"));
        if (r) {
            v = Stream(r);
            EXPECT_EQ(FrameNumber(v, 0), -2);
            v->Release();
            r->Release();
        }
    }

    const std::wstring stem = dir.Path(L"seq");
    // Nine images numbered from 7, so frame n is the file numbered 7 + n and carries the stamp n:
    // frame 0 is 0007 and frame 8 is 0015.
    fixtures::WritePngSequence(stem, 7, 9, 128, 72);
    void* raw = nullptr;
    ASSERT_EQ(NkFileIO_CreateImageSequenceReader(manager, (stem + L"0007.png").c_str(), 9, 25.0, &raw), S_OK);
    r = static_cast<INkFileReader*>(raw);
    v = Stream(r);
    ASSERT_NE(v, nullptr);
    int64_t count = 0;
    v->GetFrameCount(&count);
    EXPECT_EQ(count, 9);
    for (int64_t n : {0, 8, 4, 1})
        EXPECT_EQ(FrameNumber(v, n), n);
    EXPECT_EQ(FrameNumber(v, 9), -2);
    // An image missing inside the run fails that frame only.
    DeleteFileW((stem + L"0010.png").c_str());
    EXPECT_EQ(FrameNumber(v, 3), -2);
    EXPECT_EQ(FrameNumber(v, 2), 2);
    EXPECT_EQ(FrameNumber(v, 4), 4);
    v->Release();
    r->Release();

    wchar_t name[MAX_PATH];
    // The number keeps its padding, 0098 + 3 giving 0101, and grows when it must, 9 + 991 giving
    // 1000. Digits in a folder's name do not count, so the last path has no number and gives 0.
    EXPECT_EQ(NkFileIO_GetImageSequenceFrameName(L"C:\\a\\img0098.png", 3, name, MAX_PATH), 1);
    EXPECT_STREQ(name, L"C:\\a\\img0101.png");
    EXPECT_EQ(NkFileIO_GetImageSequenceFrameName(L"C:\\a\\img9.png", 991, name, MAX_PATH), 1);
    EXPECT_STREQ(name, L"C:\\a\\img1000.png");
    EXPECT_EQ(NkFileIO_GetImageSequenceFrameName(L"C:\\a9\\img.png", 1, name, MAX_PATH), 0);
}

TEST_F(VideoReaderTest, GeneratedMediaDrawsEachFrameAndRefusesImpossibleSizes)
{
    void* raw = nullptr;
    // A length of 40000000 units of 100 ns is 4 s, which at 25 frames a second makes 100 frames,
    // the last of them number 99.
    ASSERT_EQ(NkFileIO_CreateGeneratorReader(NKFIO_GENERATOR_TESTPATTERN, 320, 180, 25.0, 40000000, 0, &raw), S_OK);
    INkFileReader* r = static_cast<INkFileReader*>(raw);
    INkVideoStream* v = Stream(r);
    ASSERT_NE(v, nullptr);
    int64_t count = 0;
    v->GetFrameCount(&count);
    EXPECT_EQ(count, 100);
    for (int64_t n : {0, 99, 42})
        EXPECT_EQ(FrameNumber(v, n), n);
    EXPECT_EQ(FrameNumber(v, 100), -2);
    v->Release();
    r->Release();

    ASSERT_EQ(NkFileIO_CreateGeneratorReader(NKFIO_GENERATOR_SOLIDCOLOR, 8, 4, 30.0, 10000000, 0xFF102030u, &raw), S_OK);
    r = static_cast<INkFileReader*>(raw);
    v = Stream(r);
    void* pixels = nullptr;
    const BITMAPINFOHEADER* h = nullptr;
    ASSERT_EQ(v->GetFrame(3, &pixels, nullptr, &h, nullptr, nullptr, 0, nullptr), S_OK);
    // Index 31 is the last of the 8 x 4 pixels, so the fill has to reach the end of the frame.
    EXPECT_EQ(static_cast<const uint32_t*>(pixels)[31], 0xFF102030u);
    v->ReleaseFrame(pixels);
    v->Release();
    r->Release();

    EXPECT_EQ(NkFileIO_CreateGeneratorReader(1, 0, 10, 25.0, 1, 0, &raw), E_INVALIDARG);
    // At four bytes a pixel this frame would take 3.6 billion bytes, more than a signed 32-bit
    // size can hold, though each side alone fits easily.
    EXPECT_EQ(NkFileIO_CreateGeneratorReader(1, 30000, 30000, 25.0, 1, 0, &raw), E_INVALIDARG);
    EXPECT_EQ(NkFileIO_CreateGeneratorReader(3, 10, 10, 25.0, 1, 0, &raw), E_INVALIDARG);
    EXPECT_EQ(NkFileIO_CreateGeneratorReader(1, 10, 10, 0.0, 1, 0, &raw), E_INVALIDARG);
}

// A frame source of 64 x 32 frames, 1 s at 25 frames a second, that may refuse to be scaled.
class CFakeFrames final : public INkGeneratedFrames {
public:
    explicit CFakeFrames(bool scales) : scales_(scales) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_INkGeneratedFrames)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = this;
        // By COM's rule the pointer handed out carries its own reference, which the receiver
        // releases.
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local because the object, and refs_ with it, may be gone by the
        // return.
        const LONG n = InterlockedDecrement(&refs_);
        if (n == 0)
            delete this;
        return static_cast<ULONG>(n);
    }
    HRESULT STDMETHODCALLTYPE GetFrameFormat(int32_t* width, int32_t* height, double* rate, int64_t* length) override
    {
        *width = 64;
        *height = 32;
        *rate = 25.0;
        *length = 10000000;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RenderFrame(int64_t, void* pixels, int32_t width, int32_t height) override
    {
        // Fills the size asked for, not the 64 x 32 of the format: at half scale that is 32 x 16 x
        // 4, or 2048 bytes. The caller's buffer must hold that many.
        memset(pixels, 0x40, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        return S_OK;
    }
    // S_FALSE is a success code, so a caller has to compare with S_OK; a SUCCEEDED test would take
    // a refusal for consent.
    HRESULT STDMETHODCALLTYPE CanScale() override { return scales_ ? S_OK : S_FALSE; }

private:
    // Starts at one, the reference of whoever made the object with new.
    LONG refs_ = 1;
    bool scales_;
};

TEST_F(VideoReaderTest, GeneratedFramesFollowThePreviewScaleUnlessTheirSourceRefusesIt)
{
    struct Case {
        const char* what;
        bool scales;
        double scale;
        HRESULT answer;
        int32_t width, height;
    } cases[] = {
        {"a half", true, 0.5, S_OK, 32, 16},
        {"a quarter", true, 0.25, S_OK, 16, 8},
        {"a fifth is past the smallest", true, 0.2, S_FALSE, 64, 32},
        {"no scale of its own", true, 0.3, S_FALSE, 64, 32},
        {"a source drawn at full size only", false, 0.5, S_FALSE, 64, 32},
        {"full size is always taken", false, 1.0, S_OK, 64, 32},
    };
    for (const Case& k : cases) {
        auto* source = new CFakeFrames(k.scales);
        void* raw = nullptr;
        ASSERT_EQ(S_OK, NkFileIO_CreateFrameSourceReader(source, &raw)) << k.what;
        // The reader must hold a reference of its own by now, since it draws from the source
        // later. Without one, this call would delete the source under it.
        source->Release();
        INkFileReader* r = static_cast<INkFileReader*>(raw);
        INkVideoStream* v = Stream(r);
        ASSERT_NE(nullptr, v) << k.what;
        EXPECT_EQ(k.answer, v->SetPreviewScale(k.scale)) << k.what;
        void* pixels = nullptr;
        const BITMAPINFOHEADER* h = nullptr;
        // The scale has to be set before the frame is asked for, and the frame's header shows
        // whether it took. After a refusal the size stays 64 x 32.
        ASSERT_EQ(S_OK, v->GetFrame(0, &pixels, nullptr, &h, nullptr, nullptr, 0, nullptr)) << k.what;
        EXPECT_EQ(k.width, h->biWidth) << k.what;
        // The sign of the height only gives the order of the rows, and either order will do here.
        EXPECT_EQ(k.height, std::abs(h->biHeight)) << k.what;
        v->ReleaseFrame(pixels);
        v->Release();
        r->Release();
    }
}

} // namespace
