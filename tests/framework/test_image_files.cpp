// Image files written by ImageMagick and ffmpeg (tests/framework/image_files.sh makes them and names
// the folder in TOVIN_IMAGE_DIR): the loaders and the TGA reader give the pixels the other program
// reads in them, and mangled or lying files are refused without a byte read past their end. Without the
// folder these tests are skipped.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "framework/image_lists.h"
#include "framework/image_loaders.h"
#include "guarded_bytes.h"
#include "nkdib.h"

namespace {

// The buffer starts empty, so an unset variable comes back as an empty string, which the fixture
// takes as the sign to skip.
std::wstring Folder()
{
    wchar_t dir[MAX_PATH] = L"";
    GetEnvironmentVariableW(L"TOVIN_IMAGE_DIR", dir, MAX_PATH);
    return dir;
}

// A file that cannot be opened gives an empty vector, the same as an empty file, so callers assert
// on the size before they index into the bytes.
std::vector<uint8_t> ReadAll(const std::wstring& path)
{
    std::vector<uint8_t> bytes;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return bytes;
    bytes.resize(GetFileSize(f, nullptr));
    DWORD got = 0;
    if (!bytes.empty())
        ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    // Cut to what was really read, so a failed or short read shows as missing bytes and not as
    // zeros that look like data.
    bytes.resize(got);
    CloseHandle(f);
    return bytes;
}

// One line of the manifest. Its four fields are split at white space, so a name cannot contain a
// space and no field may be left out, the flags included.
struct tSAMPLE {
    std::string file;
    std::string kind;   // load, tga, tga-refuse
    // The largest channel difference still accepted, with 0 asking for identical pixels.
    int tolerance;
    std::string flags;  // "opaque": the file's fourth bytes are no alpha
};

std::vector<tSAMPLE> Manifest()
{
    std::vector<tSAMPLE> out;
    const std::vector<uint8_t> text = ReadAll(Folder() + L"\\manifest.txt");
    std::istringstream lines(std::string(text.begin(), text.end()));
    tSAMPLE s;
    // Reading stops at the first entry that does not parse, and the entries after it are lost
    // without a message. A missing manifest gives an empty list.
    while (lines >> s.file >> s.kind >> s.tolerance >> s.flags)
        out.push_back(s);
    return out;
}

// Widens byte by byte, which is right for plain ASCII names only.
std::wstring Wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

// How far a decoded DIB (bottom-up, blue green red alpha) is from the reference (top-down, red green
// blue alpha): the largest channel difference; colours under a transparent pixel do not count.
int Difference(const BITMAPINFOHEADER* dib, const std::vector<uint8_t>& rgba, bool opaque, std::string* where)
{
    // The sign of the height gives the row order, so the size check uses its absolute value.
    const int w = dib->biWidth, h = std::abs(dib->biHeight);
    if (rgba.size() != static_cast<size_t>(w) * h * 4) {
        *where = "reference of another size";
        // One more than two bytes can differ, so a wrong size exceeds a tolerance of up to 255.
        return 256;
    }
    const auto* bits = static_cast<const uint8_t*>(NkDibGetBits(dib));
    const int stride = NkDibGetStride(dib);
    int most = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A positive height means the last row is stored first: with 23 rows, picture row 0 is
            // read from stored row 22.
            const uint8_t* p = bits + static_cast<size_t>(dib->biHeight > 0 ? h - 1 - y : y) * stride + x * 4;
            const uint8_t* r = rgba.data() + (static_cast<size_t>(y) * w + x) * 4;
            const int alpha = opaque ? 255 : r[3];
            int d = std::abs(p[3] - alpha);
            // Colour is skipped only when both sides are fully transparent; if just one is, its
            // colours count along with the alpha.
            if (alpha != 0 || p[3] != 0)
                d = std::max({d, std::abs(p[2] - r[0]), std::abs(p[1] - r[1]), std::abs(p[0] - r[2])});
            // Only a larger difference replaces the place, so the message names the first pixel
            // with the worst value.
            if (d > most) {
                most = d;
                *where = "pixel " + std::to_string(x) + "," + std::to_string(y);
            }
        }
    return most;
}

// The image list's strip as a packed DIB header (the strip is one).
const BITMAPINFOHEADER* StripOf(const tNKIMAGELIST* list)
{
    // The list keeps ownership, so the pointer is good only until the list is destroyed.
    return list->pStrip;
}

class ImageFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping during setup also keeps the test body from running.
        if (Folder().empty())
            GTEST_SKIP() << "TOVIN_IMAGE_DIR names no folder (tests/framework/image_files.sh sets it)";
        samples_ = Manifest();
        // With the folder set, an empty manifest is a failure: the tests loop over the samples and
        // would otherwise pass without checking one.
        ASSERT_FALSE(samples_.empty());
    }
    std::wstring Path(const std::string& file) const { return Folder() + L"\\" + Wide(file); }
    std::vector<tSAMPLE> samples_;
};

TEST_F(ImageFiles, EveryFileDecodesToThePixelsAnotherDecoderReads)
{
    for (const tSAMPLE& s : samples_) {
        SCOPED_TRACE(s.file);
        // The reference is raw pixels in a file named after the sample with .rgba added. It is
        // demanded before the kind is looked at, so samples that must be refused need one too.
        const std::vector<uint8_t> reference = ReadAll(Path(s.file + ".rgba"));
        ASSERT_FALSE(reference.empty());
        std::string where;
        if (s.kind == "load") {
            BITMAPINFOHEADER* dib = nullptr;
            // Only the .jpg ending selects the JPEG loader; every other sample of this kind goes
            // through the PNG entry, whatever its format.
            const bool jpeg = s.file.size() > 4 && s.file.compare(s.file.size() - 4, 4, ".jpg") == 0;
            const NKRESULT hr = jpeg ? NkLoadDiskJpegDibEx(Path(s.file).c_str(), &dib)
                                     : NkLoadDiskPngDibEx(Path(s.file).c_str(), &dib);
            ASSERT_EQ(NK_S_OK, hr);
            EXPECT_EQ(37, dib->biWidth);
            EXPECT_EQ(23, dib->biHeight);
            EXPECT_LE(Difference(dib, reference, s.flags == "opaque", &where), s.tolerance) << where;
            NkDibFree(dib, 0);
            continue;
        }
        const std::vector<uint8_t> bytes = ReadAll(Path(s.file));
        tNKIMAGELIST* list = nullptr;
        // The cell has the size of the whole picture, 37 by 23, which is why one column and one
        // row are expected.
        const NKRESULT hr = ImageList_CreateFromTgaBytes(&list, bytes.data(), static_cast<uint32_t>(bytes.size()), 37, 23);
        if (s.kind == "tga-refuse") {
            EXPECT_EQ(NK_E_INVALIDARG, hr);
            // A refusal must leave no list behind, since nobody would free it.
            EXPECT_EQ(nullptr, list);
            continue;
        }
        ASSERT_EQ(NK_S_OK, hr);
        EXPECT_EQ(1, list->nColumns);
        EXPECT_EQ(1, list->nRows);
        // The opaque flag is not used for TGA: the alpha is compared with the reference each time.
        EXPECT_LE(Difference(StripOf(list), reference, false, &where), s.tolerance) << where;
        NkImageList_Destroy(list);
    }
}

TEST_F(ImageFiles, ATopDownBmpReadsAsItsBottomUpSelf)
{
    for (const char* name : {"bmp24.bmp", "bmp4.bmp", "bmp565.bmp", "bmp32.bmp"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> bytes = ReadAll(Path(name));
        // 54 bytes are the 14-byte file header and the 40-byte info header, so the fixed offsets
        // read below are inside the file.
        ASSERT_GT(bytes.size(), 54u);
        int32_t height;
        uint32_t offBits;
        uint16_t bits;
        // Copied instead of read through a pointer, since the fields of a BMP are not aligned: the
        // pixel offset is at 10, the height at 22 and the bit count at 28.
        memcpy(&height, &bytes[22], 4);
        memcpy(&offBits, &bytes[10], 4);
        memcpy(&bits, &bytes[28], 2);
        // Rows are padded to 4 bytes: 37 pixels of 24 bits are 888 bits, 28 words or 112 bytes; at
        // 4 bits they are 148 bits and take 20 bytes.
        const size_t stride = ((37u * bits + 31) / 32) * 4;
        // The rows in the other order, the height negated.
        std::vector<uint8_t> flipped = bytes;
        // This expects the file on disk to be bottom-up; with a negative height the loop would
        // copy nothing.
        for (int32_t y = 0; y < height; ++y)
            memcpy(&flipped[offBits + y * stride], &bytes[offBits + (height - 1 - y) * stride], stride);
        const int32_t negative = -height;
        memcpy(&flipped[22], &negative, 4);
        BITMAPINFOHEADER* a = NkDibFromPng(bytes.data(), static_cast<uint32_t>(bytes.size()));
        BITMAPINFOHEADER* b = NkDibFromPng(flipped.data(), static_cast<uint32_t>(flipped.size()));
        ASSERT_NE(nullptr, a);
        ASSERT_NE(nullptr, b);
        // Equal sizes have to be certain before one length is used to compare both buffers.
        ASSERT_EQ(a->biSizeImage, b->biSizeImage);
        EXPECT_EQ(0, memcmp(NkDibGetBits(a), NkDibGetBits(b), a->biSizeImage));
        NkDibFree(a, 0);
        NkDibFree(b, 0);
    }
}

// The CRC that PNG chunks carry, computed bit by bit, with the value inverted at the start and at
// the end.
uint32_t Crc32(const uint8_t* p, size_t n)
{
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // The subtraction makes a mask of all ones when the low bit is set and zero otherwise, so
        // the polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// Writes in the machine's byte order, which on Windows is the little-endian order of BMP fields.
// The caller sees to it that four bytes exist at the offset.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    memcpy(&b[at], &v, 4);
}

// PNG numbers have the highest byte first: 74 becomes 0, 0, 0, 74.
void PutBe32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Files whose headers promise more than the file holds are refused, whoever would decode them.
TEST_F(ImageFiles, FilesThatLieAboutTheirSizeOrDepthAreRefused)
{
    const std::vector<uint8_t> bmp = ReadAll(Path("bmp24.bmp"));
    const std::vector<uint8_t> png = ReadAll(Path("png32.png"));
    ASSERT_GT(bmp.size(), 54u);
    // The signature of 8 bytes and the header chunk of 25 end at 33, which covers the checksum
    // rewritten at 29.
    ASSERT_GT(png.size(), 33u);
    struct tLIE {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<tLIE> lies;
    // Every change works on its own copy of a good file, so one refusal has one cause.
    auto lie = [&](const char* name, const std::vector<uint8_t>& base, auto change) {
        std::vector<uint8_t> b = base;
        change(b);
        lies.push_back({name, b});
    };
    lie("BMP twice as high", bmp, [](auto& b) { Put32(b, 22, 46); });
    lie("BMP twice as wide", bmp, [](auto& b) { Put32(b, 18, 74); });
    // A row would now take 148 bytes where the file holds 112.
    lie("BMP of 32 bits in 24-bit rows", bmp, [](auto& b) { b[28] = 32; });
    // The pixels would start exactly at the end, with no byte left for them.
    lie("BMP pixels past the end", bmp, [](auto& b) { Put32(b, 10, static_cast<uint32_t>(b.size())); });
    lie("BMP colour table past the end", bmp, [](auto& b) { b[28] = 8; Put32(b, 46, 256); Put32(b, 10, 54); });
    lie("BMP cut short", bmp, [](auto& b) { b.resize(b.size() - 1); });
    // At this width a row's bit count no longer fits in 32 bits, so a size computed there would
    // wrap and could look small enough.
    lie("BMP of a giant size", bmp, [](auto& b) { Put32(b, 18, 0x7FFFFFFF); });
    lie("BMP with 5 planes", bmp, [](auto& b) { b[26] = 5; });
    // 40 bytes are fewer than the 54 that the two headers need.
    lie("BMP header larger than the file", bmp, [](auto& b) { b.resize(40); });
    // A PNG whose header says twice the width, with its checksum made right.
    lie("PNG twice as wide", png, [](auto& b) {
        // The checksum at 29 covers the 17 bytes of chunk type and header data from 12 on. Left
        // stale, it could cause the refusal by itself and the width would go untested.
        PutBe32(b, 16, 74);
        PutBe32(b, 29, Crc32(&b[12], 17));
    });
    lie("PNG of 16 bits per sample", png, [](auto& b) {
        b[24] = 16;
        PutBe32(b, 29, Crc32(&b[12], 17));
    });
    lie("PNG cut in its data", png, [](auto& b) { b.resize(b.size() / 2); });
    for (const tLIE& l : lies) {
        SCOPED_TRACE(l.name);
        CGuardedBytes guarded(l.bytes);
        BITMAPINFOHEADER* dib = NkDibFromPng(guarded.Data(), guarded.Size());
        EXPECT_EQ(nullptr, dib);
        // Reached with null when the refusal works; the call is there to free an image that was
        // decoded against expectation.
        NkDibFree(dib, 0);
    }
    // A TGA wider than its bytes.
    std::vector<uint8_t> tga = ReadAll(Path("tga32.tga"));
    ASSERT_GT(tga.size(), 18u);
    // The low byte of the width: one column more than the 37 stored, so the rows need more pixels
    // than there are.
    tga[12] = 38;
    CGuardedBytes guarded(tga);
    tNKIMAGELIST* list = nullptr;
    // Cells of 1 by 1 divide every picture size, so the cell size cannot be the reason for the
    // refusal.
    EXPECT_EQ(NK_E_INVALIDARG, ImageList_CreateFromTgaBytes(&list, guarded.Data(), guarded.Size(), 1, 1));
}

// Hundreds of mangled files: every decode ends, refused or with an image that fits its bytes, and
// none reads a byte past the end of what it was given.
TEST_F(ImageFiles, MangledFilesAreRefusedOrDecodedWithinTheirBytes)
{
    // The fixed seed makes a failure repeatable, but the sequence runs on over all samples, so
    // adding or removing one changes the damage done to those after it.
    std::mt19937 random(46119);
    int decoded = 0, refused = 0;
    for (const tSAMPLE& s : samples_) {
        if (s.file.find(".jpg") != std::string::npos || s.file.find(".gif") != std::string::npos)
            continue;   // the platform's own decoders; the mangling is for ours
        const std::vector<uint8_t> original = ReadAll(Path(s.file));
        const bool tga = s.kind != "load";
        for (int round = 0; round < 24; ++round) {
            std::vector<uint8_t> b = original;
            switch (round % 4) {
            // Cuts to any length from zero up to one byte short. The remainder needs a file that
            // is not empty.
            case 0: b.resize(random() % b.size()); break;
            case 1:
                // The first 64 bytes hold the headers, where damage changes sizes, depths and
                // offsets and not just pixels.
                for (int i = 0; i < 3; ++i)
                    b[random() % std::min<size_t>(b.size(), 64)] = static_cast<uint8_t>(random());
                break;
            case 2:
                // Exactly one bit flips, so the file surely differs, while a random byte may
                // happen to equal the old one.
                b[random() % std::min<size_t>(b.size(), 64)] ^= static_cast<uint8_t>(1u << (random() % 8));
                break;
            default:
                for (int i = 0; i < 8; ++i)
                    b[random() % b.size()] = static_cast<uint8_t>(random());
                break;
            }
            SCOPED_TRACE(testing::Message() << s.file << " round " << round);
            CGuardedBytes guarded(b);
            if (tga) {
                tNKIMAGELIST* list = nullptr;
                if (NK_SUCCEEDED(ImageList_CreateFromTgaBytes(&list, guarded.Data(), guarded.Size(), 1, 1))) {
                    // Header, id field, whose length is byte 0, and 4 bytes a pixel must fit in
                    // the input. The product is taken in 64 bits so that a large size cannot wrap
                    // and pass.
                    EXPECT_LE(18u + b[0] + static_cast<uint64_t>(list->pStrip->biWidth) * list->pStrip->biHeight * 4,
                              b.size());
                    NkImageList_Destroy(list);
                    ++decoded;
                } else {
                    ++refused;
                }
                continue;
            }
            BITMAPINFOHEADER* dib = NkDibFromPng(guarded.Data(), guarded.Size());
            if (dib) {
                EXPECT_GT(dib->biWidth, 0);
                // Widened before multiplying, for the same reason: two large sides would overflow
                // an int.
                EXPECT_LE(static_cast<int64_t>(dib->biWidth) * std::abs(dib->biHeight), NKDIB_MAXPIXELS);
                NkDibFree(dib, 0);
                ++decoded;
            } else {
                ++refused;
            }
        }
    }
    printf("mangled files: %d decoded, %d refused\n", decoded, refused);
    // Each file gives 24 rounds, so at least 13 files must take part: 12 would give 288. This
    // catches a manifest too short to test much.
    EXPECT_GT(decoded + refused, 300);
    EXPECT_GT(refused, 0);
}

} // namespace
