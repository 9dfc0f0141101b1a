// Non-finite float samples: found and cleared wherever they lie in a block (any offset, any
// alignment, the tail past the last vector), with finite samples, the largest and the smallest
// included, left exactly as they were.
#include <gtest/gtest.h>

#include <float.h>
#include <string.h>

#include <limits>
#include <vector>

#include "nkfinite.h"
#include "nkfxfault.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Finite values of every kind: zero, signs, denormals, the edges of the range.
std::vector<float> Clean(size_t n)
{
    const float values[] = {0.0f, -0.0f, 0.5f, -1.0f, FLT_MAX, -FLT_MAX, FLT_MIN, 1e-45f, -1e-45f, 123.25f};
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = values[i % (sizeof(values) / sizeof(values[0]))];
    return v;
}

TEST(NonFinite, FloatBlocksAreCleanUntilOneSampleIsNot)
{
    const float bad[] = {kNaN, -kNaN, kInf, -kInf, std::numeric_limits<float>::signaling_NaN()};
    // Lengths around the 4-, 16- and 64-sample steps; an offset of one float puts every load off
    // its 16-byte boundary.
    for (int32_t n : {1, 3, 4, 15, 16, 17, 63, 64, 65, 200, 1031}) {
        for (int32_t offset : {0, 1}) {
            std::vector<float> storage = Clean(static_cast<size_t>(n + offset));
            float* block = storage.data() + offset;
            ASSERT_EQ(0, NkAudio_HasNonFinite(block, n)) << n;
            const std::vector<float> before(block, block + n);
            ASSERT_EQ(0, NkAudio_ZeroNonFinite(block, n));
            ASSERT_EQ(0, memcmp(before.data(), block, sizeof(float) * n)) << "finite samples stay as they were";
            for (int32_t at : {0, n / 2, n - 1}) {
                for (float b : bad) {
                    SCOPED_TRACE(testing::Message() << "length " << n << " offset " << offset << " at " << at);
                    block[at] = b;
                    EXPECT_EQ(1, NkAudio_HasNonFinite(block, n));
                    EXPECT_EQ(0, NkAudio_HasNonFinite(block, at)) << "the samples before it are clean";
                    EXPECT_EQ(1, NkAudio_ZeroNonFinite(block, n));
                    std::vector<float> want = before;
                    want[static_cast<size_t>(at)] = 0.0f;
                    EXPECT_EQ(0, memcmp(want.data(), block, sizeof(float) * n));
                    block[at] = before[static_cast<size_t>(at)];
                }
            }
        }
    }
    EXPECT_EQ(0, NkAudio_HasNonFinite(nullptr, 10));
    EXPECT_EQ(0, NkAudio_ZeroNonFinite(nullptr, 10));
}

TEST(NonFinite, ManyBadSamplesAreAllCleared)
{
    std::vector<float> v = Clean(1000);
    int32_t want = 0;
    for (size_t i = 0; i < v.size(); i += 7, ++want)
        v[i] = (i / 7) % 2 ? kNaN : -kInf;
    EXPECT_EQ(want, NkAudio_ZeroNonFinite(v.data(), 1000));
    EXPECT_EQ(0, NkAudio_HasNonFinite(v.data(), 1000));
}

// 64-bit samples beyond the float's range are as bad as infinity: converted, they would be.
TEST(NonFinite, DoublesBeyondTheFloatsRangeAreCleared)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        bool cleared;
    } cases[] = {
        {0.0, false}, {-0.75, false}, {FLT_MAX, false}, {-FLT_MAX, false}, {1e38, false}, {1e-300, false},
        {DBL_MIN, false}, {nan, true}, {inf, true}, {-inf, true}, {1e39, true}, {-1e300, true}, {DBL_MAX, true},
    };
    for (int32_t n : {1, 2, 5, 16}) {
        for (const auto& c : cases) {
            for (int32_t at = 0; at < n; ++at) {
                SCOPED_TRACE(testing::Message() << c.value << " at " << at << " of " << n);
                std::vector<double> v(static_cast<size_t>(n), 0.25);
                v[static_cast<size_t>(at)] = c.value;
                EXPECT_EQ(c.cleared ? 1 : 0, NkAudio_ZeroNonFinite64(v.data(), n));
                for (int32_t i = 0; i < n; ++i) {
                    const double want = i == at ? (c.cleared ? 0.0 : c.value) : 0.25;
                    EXPECT_EQ(0, memcmp(&want, &v[static_cast<size_t>(i)], 8)) << i;
                }
            }
        }
    }
}

// A plug-in's process call, as a graph judges it: the guard's fault first, then a failure for an
// answer, then what it left in the block.
TEST(NonFinite, AProcessCallIsJudgedByItsFaultItsAnswerAndItsSamples)
{
    const float clean[4] = {0.5f, -0.5f, 0.0f, 1.0f};
    const float spoilt[4] = {0.5f, kNaN, 0.0f, 1.0f};
    const struct {
        const char* label;
        uint32_t fault;
        int32_t result;
        const float* samples;
        int32_t kind;
        uint32_t code;
    } cases[] = {
        {"it went well", 0, S_OK, clean, -1, 0},
        {"a success other than S_OK", 0, S_FALSE, clean, -1, 0},
        {"a fault, whatever the block holds", 0xC0000005u, S_OK, spoilt, NKFXFAULT_EXCEPTION, 0xC0000005u},
        {"a failure", 0, E_FAIL, spoilt, NKFXFAULT_FAILED, static_cast<uint32_t>(E_FAIL)},
        {"a NaN in the block", 0, S_OK, spoilt, NKFXFAULT_NONFINITE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        uint32_t code = 0x1234;
        EXPECT_EQ(c.kind, NkFx_CheckProcess(c.fault, c.result, c.samples, 4, &code));
        EXPECT_EQ(c.code, code);
    }
}

} // namespace
