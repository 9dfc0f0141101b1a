// Texture reads: box averages through the summed-area table against direct averages, its edge
// rules, and the texture source's slots and bilinear samples.
#include "video/frame_cache.h"
#include "video/texture_sampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Compares box averages read from a summed-area table with sums taken pixel by pixel, then checks
// how a texture source fills its slots from a list of images and samples them. Table positions and
// sizes are fixed point with 16384 to a pixel, while the direct averages count whole pixels. The
// table is a snapshot, so it has to be prepared before a box is read and again after the pixels
// change. The texture source needs its image list set and its slots refreshed before it can
// sample.
constexpr int32_t kOne = 16384;

// Noise from a fixed seed, so a failure repeats with the same pixels. Pixels and table have one
// entry per pixel, with rows of 4 and 16 bytes a pixel.
struct Image {
    int32_t w, h;
    std::vector<tNKRGBA> pixels;
    std::vector<tSATENTRY> table;
    Image(int32_t width, int32_t height, uint32_t seed) : w(width), h(height), pixels(size_t(width) * height)
    {
        std::mt19937 rng(seed);
        for (tNKRGBA& p : pixels)
            for (uint8_t& c : p.c)
                c = static_cast<uint8_t>(rng() & 0xFF);
    }
    void Prepare()
    {
        table.assign(pixels.size(), tSATENTRY{});
        SummedAreaTable_Prepare(table.data(), w, h, w * 16, pixels.data(), w, h, w * 4);
    }
    tNKDIBPIXEL Box(int32_t x, int32_t y, int32_t bw, int32_t bh) const
    {
        tNKDIBPIXEL out;
        SummedAreaTable_GetIntegratedTexel(&out, table.data(), w, h, w * 16, x, y, bw, bh);
        return out;
    }
    // Takes whole pixels and does no clamping, so the box must lie inside the image. The result is
    // scaled to 0 to 1 like the table's.
    double Direct(int32_t x, int32_t y, int32_t bw, int32_t bh, int c) const
    {
        double s = 0;
        for (int32_t j = y; j < y + bh; ++j)
            for (int32_t i = x; i < x + bw; ++i)
                s += pixels[size_t(j) * w + i].c[c];
        return s / 255.0 / (double(bw) * bh);
    }
};

TEST(SummedAreaTable, BoxAveragesAt1080pEqualDirectAverages)
{
    // At this size a channel's running sum can reach 1920 x 1080 x 255 = 528,768,000, far past the
    // 2^24 up to which a float holds every whole number. Small boxes near the bottom right would
    // show such rounding first, as they are small differences of large sums.
    Image im(1920, 1080, 7);
    im.Prepare();
    const struct {
        int32_t x, y, w, h;
    } boxes[] = {{0, 0, 1, 1},     {1919, 1079 - 1, 1, 1}, {1000, 500, 1, 1}, {1500, 900, 2, 3}, {1717, 1031, 5, 5},
                 {1900, 1060, 16, 9}, {0, 1070, 7, 8},       {321, 123, 64, 1}, {960, 540, 100, 100}};
    for (const auto& b : boxes) {
        const tNKDIBPIXEL got = im.Box(b.x * kOne, b.y * kOne, b.w * kOne, b.h * kOne);
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(im.Direct(b.x, b.y, b.w, b.h, c), got.c[c], 1e-6)
                << b.w << "x" << b.h << " at " << b.x << ", " << b.y << " channel " << c;
    }
    // Half a pixel off the grid: the average weighs the edge pixels by the half they cover.
    const tNKDIBPIXEL half = im.Box(10 * kOne + kOne / 2, 20 * kOne, 2 * kOne, kOne);
    for (int c = 0; c < 4; ++c) {
        // The box runs from 10.5 to 12.5, so the weights are 0.5, 1 and 0.5, and their sum of 2 is
        // the divisor.
        const double want = (0.5 * im.pixels[20 * 1920 + 10].c[c] + im.pixels[20 * 1920 + 11].c[c] +
                             0.5 * im.pixels[20 * 1920 + 12].c[c]) / 2 / 255.0;
        EXPECT_NEAR(want, half.c[c], 1e-6) << "channel " << c;
    }
}

TEST(SummedAreaTable, SmallAndStrayRectanglesAverageAtLeastOnePixelInsideTheImage)
{
    Image one(1, 1, 3);
    one.Prepare();
    // With a single pixel there is only one right answer, whether the rectangle is empty, lies
    // wholly outside or is larger than the image.
    for (const auto& r : {std::array<int32_t, 4>{0, 0, kOne, kOne}, {-5 * kOne, -5 * kOne, 2 * kOne, 0},
                          {0, 0, 0, 0}, {3 * kOne, 7 * kOne, kOne / 4, 9 * kOne}}) {
        const tNKDIBPIXEL p = one.Box(r[0], r[1], r[2], r[3]);
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(one.pixels[0].c[c] / 255.0, p.c[c], 1e-5);
    }
    Image im(8, 6, 5);
    im.Prepare();
    // A size of 0 still averages one whole pixel; left of and above the image: the first pixel.
    for (const auto& r : {std::array<int32_t, 4>{3 * kOne, 2 * kOne, 0, 0}, {-9 * kOne, -9 * kOne, 0, 0}}) {
        const tNKDIBPIXEL p = im.Box(r[0], r[1], r[2], r[3]);
        // The expected pixel is clamped the same way: (3, 2) stays, and (-9, -9) becomes (0, 0).
        const int32_t x = std::max(r[0] / kOne, 0), y = std::max(r[1] / kOne, 0);
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(im.Direct(x, y, 1, 1, c), p.c[c], 1e-5);
    }
    // A uniform image gives its value for any rectangle, also one past the right and bottom edges.
    for (tNKRGBA& p : im.pixels)
        p = tNKRGBA{{10, 20, 30, 200}};
    // The table still holds the sums of the noise until it is built again.
    im.Prepare();
    // On one flat colour any weights that add up to 1 give that colour, so a wrong divisor shows
    // here, above all for the second box, which leaves the 8 x 6 image on two sides.
    for (const auto& r : {std::array<int32_t, 4>{0, 0, 8 * kOne, 6 * kOne}, {6 * kOne, 4 * kOne, 9 * kOne, 9 * kOne},
                          {kOne / 3, kOne / 7, kOne * 2 + 5, kOne}}) {
        const tNKDIBPIXEL p = im.Box(r[0], r[1], r[2], r[3]);
        EXPECT_NEAR(10 / 255.0, p.c[0], 1e-5);
        EXPECT_NEAR(200 / 255.0, p.c[3], 1e-5);
    }
}

// Owns the bitmap and frees it once; the cache entry only borrows the pointer. A copy would free
// the same bitmap twice.
struct Entry {
    BITMAPINFOHEADER* dib;
    tFRAMECACHEENTRY e = {};
    Entry(int32_t w, int32_t h, int32_t used) : dib(FrameDib_Alloc(28, w, h))
    {
        e.dib = dib;
        e.useCount = used;
    }
    ~Entry() { FrameDib_Free(dib); }
    // Pixel (x, y) counted from the top of a bottom-up frame.
    uint8_t* At(int32_t x, int32_t y)
    {
        // Rows are stored bottom first: in a frame of height 2, y = 1 is the row at offset 0 and y
        // = 0 the one after it.
        return FrameEntry_GetBits(&e) + size_t(dib->biHeight - 1 - y) * dib->biWidth * 4 + x * 4;
    }
};

TEST(TextureSource, SlotsFollowTheImagesInUseAndSampleBilinearly)
{
    CTextureSource* ts = nullptr;
    ASSERT_EQ(NK_S_OK, CTextureSource::Create(nullptr, 0, &ts));
    IUnknown* unknown = nullptr;
    EXPECT_EQ(S_OK, ts->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)));
    unknown->Release();
    // Starts as a non-null value so that the check below proves a refused query clears the
    // pointer.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, ts->QueryInterface(IID_IClassFactory, &other));
    EXPECT_EQ(nullptr, other);
    EXPECT_EQ(42, ts->PassThrough(42));

    Entry a(3, 2, 1), b(4, 4, 1), c(2, 2, 1), unused(2, 2, 0);
    a.At(2, 1)[0] = 200;
    a.At(0, 0)[0] = 100;
    a.At(1, 0)[0] = 50;
    // Slots 0, 1 and 3 in use (2 only on a frame given back): the refresh stops at the gap.
    std::vector<tTEXTUREIMAGE> images = {{&a.e, 0}, {&b.e, 1}, {&unused.e, 2}, {&c.e, 3}};
    ts->SetImageList(&images);
    ts->RefreshSlots();
    // The limits are the last valid indices, one less than the size: a 3 x 2 image gives 2 and 1.
    EXPECT_EQ(2, ts->Slot(0).maxX);
    EXPECT_EQ(1, ts->Slot(0).maxY);
    EXPECT_EQ(3, ts->Slot(1).maxX);
    EXPECT_EQ(nullptr, ts->Slot(2).top);
    EXPECT_EQ(nullptr, ts->Slot(3).top);

    float px[4];
    // Coordinates from 0 to 1 are scaled by those limits, so 1.0 lands on pixel (2, 1) itself and
    // 0.25 on column 0.5, the mean of 100 and 50.
    ASSERT_EQ(S_OK, ts->SampleBilinear(px, 0, 1.0, 1.0));
    EXPECT_FLOAT_EQ(200 / 255.0f, px[0]) << "the bottom-right pixel exactly";
    ASSERT_EQ(S_OK, ts->SampleBilinear(px, 0, 0.25, 0.0));
    EXPECT_NEAR(75 / 255.0, px[0], 1e-6) << "half way between the first two pixels";
    EXPECT_EQ(E_FAIL, ts->SampleBilinear(px, 256, 0, 0));

    // The slots are not refreshed after this change, so the sample must read the frame's own
    // memory. Linearizing raises colour to the power 2.2, taking 128 from 0.502 to about 0.22,
    // while alpha keeps 0.502.
    a.At(0, 0)[0] = 128;
    a.At(0, 0)[3] = 128;
    ts->SetLinearize(1);
    ASSERT_EQ(S_OK, ts->SampleBilinear(px, 0, 0, 0));
    EXPECT_NEAR(std::pow(128 / 255.0, 2.2), px[0], 1e-6);
    EXPECT_NEAR(128 / 255.0, px[3], 1e-6) << "alpha stays";
    // A count of 0 shows that the reference from the earlier query was given back. The images are
    // still alive here, as they leave scope only afterwards.
    EXPECT_EQ(0u, ts->Release());
}

} // namespace
