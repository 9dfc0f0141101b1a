// The gain and matrix kernels against a double-precision reference, on the vector and the scalar
// path, at every alignment of source and destination and block sizes around the loop steps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/mix/audio_mix.h"
#include "nkcpu.h"

namespace {

// Runs a scope with the processor's vector extension hidden (or shown).
class CCpuMask {
public:
    // The setter hands back the mask that was in force, so construction both switches and
    // remembers. Hiding clears NKCPU_SSE and leaves the other bits set.
    explicit CCpuMask(bool vectors) : m_old(NkSetCPUSupportMask(vectors ? 0xFFFFFFFFu : ~0u & ~NKCPU_SSE)) {}
    // Restoring in the destructor matters because a failing ASSERT returns from the function
    // early; without it the changed mask would carry over into later tests.
    ~CCpuMask() { NkSetCPUSupportMask(m_old); }

private:
    uint32_t m_old;
};

// The storage reserves these on both sides plus 16 more floats, which absorb the shift from
// aligning and offsetting the block, so the rear guard never shrinks below this count.
constexpr int kGuard = 16;                 // floats on each side that must stay untouched
constexpr float kGuardValue = 12345.0f;
// The last is past the destination size the gain kernel keeps in the cache.
const int kFrameCounts[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 17, 31, 64, 511, 512, 4099, 8195};

// The salt shifts the phase of the sine, so blocks built with different salts hold different data,
// while equal salts reproduce a block exactly. Magnitudes stay below 2.86, reached at most when i
// % 7 is 6.
float Sample(int i, int salt)
{
    // Values of mixed sign and size, never exactly representable products.
    return static_cast<float>(std::sin(i * 0.37 + salt) * (1.0 + (i % 7) * 0.31));
}

// A 16-byte aligned buffer with a block starting floatOffset floats (plus byteOffset bytes) past it.
struct tBLOCK {
    std::vector<float> storage;
    // Points into storage and owns nothing, so a copied tBLOCK would still address the buffer of
    // the original. With a byteOffset it is not a multiple of four, which is why the floats here
    // go through memcpy.
    float* data = nullptr;
    int frames = 0;

    // For one frame the storage is 2 + 32 + 16 = 50 floats. The start moves by at most 15 bytes of
    // rounding, 12 of floatOffset and 3 of byteOffset, in total less than the 64 spare bytes.
    tBLOCK(int frameCount, int floatOffset, int salt, int byteOffset = 0) : storage(2 * frameCount + 2 * kGuard + 16)
    {
        frames = frameCount;
        uintptr_t base = reinterpret_cast<uintptr_t>(storage.data()) + kGuard * 4;
        // Rounds up to the next multiple of 16: an address ending in 0x44 becomes 0x53 after the
        // addition and 0x50 after the mask. An aligned address stays as it is.
        base = (base + 15) & ~uintptr_t(15);
        data = reinterpret_cast<float*>(base + floatOffset * 4 + byteOffset);
        // The guard goes over the whole storage first and the samples overwrite their part
        // afterwards; in the reverse order the block itself would be wiped.
        for (float& f : storage)
            f = kGuardValue;
        for (int i = 0; i < 2 * frames; ++i)
        {
            const float v = Sample(i, salt);
            std::memcpy(data + i, &v, 4);
        }
    }
    float At(int i) const
    {
        float f;
        std::memcpy(&f, data + i, 4);
        return f;
    }
    // Every float outside the block still holds the guard.
    bool GuardsIntact() const
    {
        // The scan works on bytes because a block with a byteOffset begins and ends inside a float
        // of the storage. Such a float is part guard and part sample, and comparing it whole would
        // report damage that is not there.
        const char* lo = reinterpret_cast<const char*>(storage.data());
        const char* first = reinterpret_cast<const char*>(data);
        const char* last = first + 8 * frames;
        const char* hi = lo + storage.size() * 4;
        float g = kGuardValue;
        const char* gb = reinterpret_cast<const char*>(&g);
        // Compare byte by byte against the guard pattern, aligned to the storage's floats.
        for (const char* p = lo; p < hi; ++p) {
            if (p >= first && p < last)
                continue;
            // The guard pattern repeats every four bytes counted from the start of the storage,
            // not from the block, so the index is taken relative to lo.
            if (*p != gb[(p - lo) % 4])
                return false;
        }
        return true;
    }
};

// Distance allowed between two single-precision results of a sum of terms whose magnitudes sum to m.
double Tolerance(double m)
{
    // Four times the single-precision epsilon, scaled by the terms rather than by the result: when
    // two large terms cancel, the rounding error keeps the size of the terms. For m = 1 the bound
    // is about 4.8e-7. The small constant keeps it above zero for m = 0.
    return 4.0 * m * 1.1920929e-7 + 1e-30;
}

struct tGAINCASE {
    float gl, gr;
};
// Exact powers of two, unity, an inexact equal pair, a sign change and a silent left channel.
const tGAINCASE kGains[] = {{0.5f, 0.25f}, {1.0f, 1.0f}, {0.7f, 0.7f}, {-1.3f, 2.0f}, {0.0f, 1.0f}};

// Returns void because the ASSERT macros need it. A failure leaves this function but not the
// calling test, which goes on with its next combination.
void CheckGains(bool vectors, int add, int dstOffset, int srcOffset, int dstByte)
{
    CCpuMask mask(vectors);
    for (const tGAINCASE& g : kGains) {
        for (int frames : kFrameCounts) {
            tBLOCK src(frames, srcOffset, 1);
            tBLOCK dst(frames, dstOffset, 2, dstByte);
            // The kernel overwrites the destination, so the values that add mode sums onto have to
            // be saved before the call.
            std::vector<float> before(2 * frames);
            for (int i = 0; i < 2 * frames; ++i)
                before[i] = dst.At(i);
            AudioMix_ApplyGains(dst.data, src.data, frames, g.gl, g.gr, add);
            SCOPED_TRACE(testing::Message() << "vectors " << vectors << " add " << add << " dst+" << dstOffset
                                            << "f+" << dstByte << "b src+" << srcOffset << " frames " << frames
                                            << " gains " << g.gl << "," << g.gr);
            ASSERT_TRUE(dst.GuardsIntact());
            for (int i = 0; i < 2 * frames; ++i) {
                // Samples are interleaved: even indices are left, odd ones right.
                const double gain = (i & 1) ? g.gr : g.gl;
                const double product = gain * src.At(i);
                const double want = add ? product + before[i] : product;
                if (!add) {
                    // Equality is justified here: a double holds the product of two floats exactly
                    // (24 + 24 significant bits fit in 53), so the cast rounds once, just as one
                    // single-precision multiplication does.
                    ASSERT_EQ(static_cast<float>(want), dst.At(i)) << "float " << i;
                } else {
                    // Adding brings in a second rounding, so exact equality can't be asked for.
                    // The bound grows with both terms.
                    ASSERT_NEAR(want, dst.At(i), Tolerance(std::fabs(product) + std::fabs(before[i])))
                        << "float " << i;
                }
            }
        }
    }
}

} // namespace

TEST(MixKernels, GainsMatchTheReferenceAtEveryAlignment)
{
    // Four float offsets cover all the four-byte-aligned positions within 16 bytes, for source and
    // destination independently.
    for (bool vectors : {true, false})
        for (int add : {0, 1})
            for (int dstOffset = 0; dstOffset < 4; ++dstOffset)
                for (int srcOffset = 0; srcOffset < 4; ++srcOffset)
                    CheckGains(vectors, add, dstOffset, srcOffset, 0);
}

TEST(MixKernels, GainsOnADestinationNotFourByteAligned)
{
    // Shifts of one to three bytes mean that no whole number of floats can bring the destination
    // to a 16-byte boundary. The source stays float-aligned.
    for (bool vectors : {true, false})
        for (int add : {0, 1})
            for (int dstByte = 1; dstByte < 4; ++dstByte)
                CheckGains(vectors, add, 0, 1, dstByte);
}

// The vector and scalar paths store the same float for every sample of a copy, and differ by no
// more than rounding when adding.
TEST(MixKernels, VectorAndScalarPathsAgree)
{
    for (int add : {0, 1}) {
        for (int offset = 0; offset < 4; ++offset) {
            for (int frames : kFrameCounts) {
                // Source and destination never share an alignment here: offsets 0, 1, 2, 3 pair
                // with 1, 2, 3, 0.
                tBLOCK src(frames, (offset + 1) % 4, 3);
                // Equal salts give both destinations the same starting contents, without which the
                // results of add mode could not be compared.
                tBLOCK a(frames, offset, 4), b(frames, offset, 4);
                {
                    // The inner braces end this mask before the next one begins, so the two calls
                    // run under their own settings.
                    CCpuMask mask(true);
                    AudioMix_ApplyGains(a.data, src.data, frames, 0.3f, 1.7f, add);
                }
                {
                    CCpuMask mask(false);
                    AudioMix_ApplyGains(b.data, src.data, frames, 0.3f, 1.7f, add);
                }
                for (int i = 0; i < 2 * frames; ++i) {
                    // The added 2.0 keeps the bound usable where source and destination nearly
                    // cancel: for a result of 0 it is still about 9.5e-7.
                    if (add)
                        ASSERT_NEAR(a.At(i), b.At(i), Tolerance(std::fabs(a.At(i)) + 2.0)) << frames << " " << i;
                    else
                        ASSERT_EQ(a.At(i), b.At(i)) << frames << " " << i;
                }
            }
        }
    }
}

TEST(MixKernels, UnityCopyIsByteExactAndZeroFramesTouchNothing)
{
    for (bool vectors : {true, false}) {
        CCpuMask mask(vectors);
        tBLOCK src(37, 1, 5);
        tBLOCK dst(37, 3, 6);
        AudioMix_ApplyGains(dst.data, src.data, 37, 1.0f, 1.0f, 0);
        // memcmp is stricter than comparing floats, since it also tells -0.0 from 0.0.
        EXPECT_EQ(0, std::memcmp(dst.data, src.data, 37 * 8));
        EXPECT_TRUE(dst.GuardsIntact());

        // The block holds four real frames while the calls pass a count of zero. Comparing the
        // whole storage therefore catches a write to the samples as well as one to the guards.
        tBLOCK none(4, 0, 7);
        const std::vector<float> kept = none.storage;
        AudioMix_ApplyGains(none.data, src.data, 0, 0.5f, 0.5f, 1);
        tPANMATRIX m = {0.5f, 0.5f, 0.25f, 0.25f};
        AudioMix_ApplyPanMatrix(none.data, src.data, 0, &m, 0);
        EXPECT_EQ(kept, none.storage);
    }
}

TEST(MixKernels, InPlaceGainsAndMatrix)
{
    for (bool vectors : {true, false}) {
        CCpuMask mask(vectors);
        for (int offset = 0; offset < 4; ++offset) {
            tBLOCK block(29, offset, 8);
            std::vector<float> original(58);
            for (int i = 0; i < 58; ++i)
                original[i] = block.At(i);
            AudioMix_ApplyGains(block.data, block.data, 29, 0.5f, 2.0f, 0);
            // Multiplying by 0.5 and 2.0 changes just the exponent for these values, so the
            // results are exact and can be compared for equality.
            for (int i = 0; i < 58; ++i)
                ASSERT_EQ(original[i] * ((i & 1) ? 2.0f : 0.5f), block.At(i));
            // The initialiser order is LL, RR, LR, RL: the two straight gains first, then the
            // cross terms.
            tPANMATRIX m = {0.75f, 0.5f, 0.25f, 0.125f};
            // Holds the input of the matrix, that is the block after the gains: left halved, right
            // doubled.
            std::vector<float> halved(58);
            for (int i = 0; i < 58; ++i)
                halved[i] = block.At(i);
            AudioMix_ApplyPanMatrix(block.data, block.data, 29, &m, 0);
            for (int k = 0; k < 29; ++k) {
                // Both inputs of a frame must be read before either output is stored. With l = r =
                // 1 the outputs are 0.875 and 0.75; taking the right one from the new left value
                // would give 0.71875.
                const double l = halved[2 * k], r = halved[2 * k + 1];
                ASSERT_NEAR(0.75 * l + 0.125 * r, block.At(2 * k), Tolerance(std::fabs(l) + std::fabs(r)));
                ASSERT_NEAR(0.25 * l + 0.5 * r, block.At(2 * k + 1), Tolerance(std::fabs(l) + std::fabs(r)));
            }
        }
    }
}

TEST(MixKernels, MatrixMatchesTheReferenceAtEveryAlignment)
{
    const tPANMATRIX matrices[] = {
        {0.8f, 0.6f, 0.3f, 0.2f},
        {0.5f, 0.5f, 0.0f, 0.4f},     // one cross term
        {0.9f, 0.7f, -0.35f, 0.0f},   // the other
        {0.6f, 0.3f, 0.0f, 0.0f},     // no cross term: the gain kernel
    };
    for (bool vectors : {true, false}) {
        CCpuMask mask(vectors);
        for (int add : {0, 1}) {
            for (const tPANMATRIX& m : matrices) {
                for (int srcOffset = 0; srcOffset < 4; ++srcOffset) {
                    // At offset 1 every second destination frame straddles a 16-byte boundary; at
                    // offset 2 the block starts in the middle of one 16-byte unit.
                    for (int dstOffset : {0, 1, 2}) {
                        for (int frames : kFrameCounts) {
                            tBLOCK src(frames, srcOffset, 9);
                            tBLOCK dst(frames, dstOffset, 10);
                            std::vector<float> before(2 * frames);
                            for (int i = 0; i < 2 * frames; ++i)
                                before[i] = dst.At(i);
                            AudioMix_ApplyPanMatrix(dst.data, src.data, frames, &m, add);
                            SCOPED_TRACE(testing::Message() << "vectors " << vectors << " add " << add << " src+"
                                                            << srcOffset << " dst+" << dstOffset << " frames "
                                                            << frames << " LR " << m.fLR << " RL " << m.fRL);
                            ASSERT_TRUE(dst.GuardsIntact());
                            for (int k = 0; k < frames; ++k) {
                                const double l = src.At(2 * k), r = src.At(2 * k + 1);
                                const double dl = add ? before[2 * k] : 0.0, dr = add ? before[2 * k + 1] : 0.0;
                                // fRL carries the right input to the left output and fLR the left
                                // input to the right. Two products are summed even in copy mode,
                                // so both modes are compared with a tolerance.
                                const double wl = m.fLL * l + m.fRL * r + dl;
                                const double wr = m.fLR * l + m.fRR * r + dr;
                                const double ml = std::fabs(m.fLL * l) + std::fabs(m.fRL * r) + std::fabs(dl);
                                const double mr = std::fabs(m.fLR * l) + std::fabs(m.fRR * r) + std::fabs(dr);
                                ASSERT_NEAR(wl, dst.At(2 * k), Tolerance(ml)) << "frame " << k;
                                ASSERT_NEAR(wr, dst.At(2 * k + 1), Tolerance(mr)) << "frame " << k;
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(MixKernels, MatrixWithoutCrossTermsEqualsTheGainKernel)
{
    for (bool vectors : {true, false}) {
        CCpuMask mask(vectors);
        tBLOCK src(45, 1, 11);
        // Same salt and offset, so the two destinations start out identical and byte equality
        // afterwards covers the added part too.
        tBLOCK a(45, 2, 12), b(45, 2, 12);
        tPANMATRIX m = {0.37f, 1.21f, 0.0f, 0.0f};
        AudioMix_ApplyPanMatrix(a.data, src.data, 45, &m, 1);
        AudioMix_ApplyGains(b.data, src.data, 45, 0.37f, 1.21f, 1);
        EXPECT_EQ(0, std::memcmp(a.data, b.data, 45 * 8));
    }
}

TEST(MixKernels, DecibelConversions)
{
    // The second argument of the conversion replaces the result for a gain of zero and is no lower
    // limit: 1e-6 still gives -120, below the -96 passed in.
    struct {
        double gain, db;
    } const toDb[] = {{1.0, 0.0}, {0.0, -96.0}, {0.5, -6.0206}, {1e-6, -120.0}};
    for (const auto& c : toDb)
        EXPECT_NEAR(c.db, AudioMix_GainToDb(c.gain, -96.0), 1e-4) << c.gain;
    EXPECT_EQ(0.0, AudioMix_GainToDb(1.0, -96.0));
    // 0.99999 is about -8.7e-5 dB, which the 1e-4 tolerance above could not tell from zero. This
    // shows that values near unity are not snapped to it.
    EXPECT_NE(0.0, AudioMix_GainToDb(0.99999, -96.0));
    EXPECT_DOUBLE_EQ(20.0 * std::log10(0.99999), AudioMix_GainToDb(0.99999, -96.0));

    EXPECT_EQ(1.0, AudioMix_DbToGain(0.0, -96.0));
    // In this direction the argument does act as a threshold: at or below it the gain is exactly
    // zero, while -95.9 still gives a small positive gain.
    EXPECT_EQ(0.0, AudioMix_DbToGain(-96.0, -96.0));
    EXPECT_EQ(0.0, AudioMix_DbToGain(-120.0, -96.0));
    EXPECT_NEAR(0.50119, AudioMix_DbToGain(-6.0, -96.0), 1e-5);
    EXPECT_GT(AudioMix_DbToGain(-95.9, -96.0), 0.0);
}

TEST(MixKernels, ProcessorTestHonoursTheMask)
{
    // The build needs the vector extension, so every processor it runs on has it.
    ASSERT_NE(0u, NkGetCPUSupport(0) & NKCPU_SSE);
    const uint32_t old = NkSetCPUSupportMask(~static_cast<uint32_t>(NKCPU_SSE));
    // EXPECT rather than ASSERT, so that a failure still reaches the call that puts the old mask
    // back.
    EXPECT_EQ(0u, NkGetCPUSupport(0) & NKCPU_SSE);
    NkSetCPUSupportMask(old);
    EXPECT_NE(0u, NkGetCPUSupport(0) & NKCPU_SSE);
}
