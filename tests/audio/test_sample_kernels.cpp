// The kernel library's channel, conversion and mix routines and the resampler, on their vector and
// their scalar paths (the processor mask hides SSE2 for the second), against walkers written here
// from the routines' definitions: every sample type, mono, stereo and six-channel layouts, odd
// lengths around the vector steps, pointers at every byte offset, in place where allowed, and the
// bytes around each destination left alone. Sample values are finite and span each type's range.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "audio/mix/audio_mix.h"
#include "include/envelope.h"
#include "nkaudio.h"
#include "nkcpu.h"

namespace {

// Runs each kernel routine on prepared bytes and compares the result with bytes worked out one
// sample at a time. Samples makes repeatable input and tBUFFER places it at a chosen misalignment
// between guard bytes. Value and Put, with Spread, Average and ConvertOne, build the expected
// bytes, and OnBothPaths runs a test's lambda once with SSE2 visible and once with it hidden. The
// processor mask is state shared by the whole process, so it is changed for a scope and then put
// back. The ramp and resampler tests have no written-out definition and compare one path with
// another instead.
class CCpuMask {
public:
    // Takes the mask that the setter returns as the one to put back. With vectors true no feature
    // is hidden; with false only the SSE2 bit is cleared and the others stay set.
    explicit CCpuMask(bool vectors) : m_old(NkSetCPUSupportMask(vectors ? 0xFFFFFFFFu : ~NKCPU_SSE2)) {}
    // Restoring in the destructor covers early exits too: a failed ASSERT in OnBothPaths returns
    // from the middle of its loop, and the next test must not inherit a mask without SSE2.
    ~CCpuMask() { NkSetCPUSupportMask(m_old); }

private:
    uint32_t m_old;
};

// Ordered integers first, then floats. Format and ConvertOne tell the two groups apart with a
// single comparison against NKSAMPLE_F32 or NKSAMPLE_I32, so they rely on the constants having
// this order.
const int32_t kTypes[] = {NKSAMPLE_U8, NKSAMPLE_I16, NKSAMPLE_I24, NKSAMPLE_I32, NKSAMPLE_F32, NKSAMPLE_F64};
// Zero checks that an empty call writes nothing. The short counts sit on, just below and just
// above 4, 8 and 16, and 1023 gives a long run that still ends in a remainder.
const int32_t kFrames[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 1023};
// Bytes past a 16-byte boundary. 1, 2 and 3 break the natural alignment of 4-byte samples, while
// 4, 8 and 12 keep it but still miss the 16-byte boundary.
const int32_t kOffsets[] = {0, 1, 2, 3, 4, 8, 12};
// The least number of guard bytes on each side of a block; the rounding in tBUFFER can add more.
constexpr int kGuard = 24;
constexpr uint8_t kGuardByte = 0xA5;

const char* TypeName(int32_t t)
{
    // Indexed directly by the type constant, so the order must follow the constants' values, with
    // index 0 for no type. There is no range check: callers pass one of the listed sample types.
    static const char* names[] = {"none", "u8", "i16", "i24", "i32", "f32", "f64"};
    return names[t];
}

WAVEFORMATEX Format(int32_t type, int channels)
{
    // Every size is derived from the bytes of one sample, so 24-bit samples are packed in three
    // bytes. Stereo I24 gives 24 bits, a block of 6 bytes and 288,000 bytes per second.
    WAVEFORMATEX f = {};
    f.wFormatTag = type >= NKSAMPLE_F32 ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
    f.nChannels = static_cast<WORD>(channels);
    f.nSamplesPerSec = 48000;
    f.wBitsPerSample = static_cast<WORD>(NkAudio_GetSampleBytes(type) * 8);
    f.nBlockAlign = static_cast<WORD>(channels * NkAudio_GetSampleBytes(type));
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    return f;
}

// Finite samples over the whole range of the type, its extremes among them.
std::vector<uint8_t> Samples(int32_t type, size_t count, uint32_t seed)
{
    const int bytes = NkAudio_GetSampleBytes(type);
    std::vector<uint8_t> out(count * bytes);
    // The generator is seeded per call, so the same type, count and seed give the same bytes
    // again, and a failure can be repeated.
    std::mt19937 random(seed);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* p = out.data() + i * bytes;
        const uint32_t r = random();
        // Samples 3, 14, 25, 36 and so on are extremes. As 11 shares no factor with 2, 4 or 6,
        // they fall in turn on every channel and on every position within a group of four.
        const bool extreme = i % 11 == 3;
        switch (type) {
        case NKSAMPLE_F32: {
            // Results are compared byte by byte, so negative zero is a case of its own: it equals
            // 0.0f as a number but differs in its top byte.
            const float special[] = {1.0f, -1.0f, 0.0f, -0.0f, 3.0e38f, -3.0e38f, 1e-30f};
            const float v = extreme ? special[r % 7] : std::uniform_real_distribution<float>(-2.0f, 2.0f)(random);
            memcpy(p, &v, 4);
            break;
        }
        case NKSAMPLE_F64: {
            const double v = extreme ? (r & 1 ? 1e300 : -1.0) : std::uniform_real_distribution<double>(-2, 2)(random);
            memcpy(p, &v, 8);
            break;
        }
        default: {
            uint32_t v = r;
            if (extreme)
                v = r & 1 ? 0x7FFFFFFFu : 0x80000000u;   // the top bytes of the largest and smallest
            // Integers are made as 32-bit values and cut down to their top bytes. For I16 the
            // shift is 16, so 0x7FFFFFFF gives 0x7FFF and 0x80000000 gives 0x8000; for I32 the
            // shift is 0. The loop below stores the low byte first.
            const uint32_t shifted = v >> (32 - 8 * bytes);
            for (int b = 0; b < bytes; ++b)
                p[b] = static_cast<uint8_t>(shifted >> (8 * b));
            // 8-bit samples are stored offset by 128, so the sign bit is flipped: the largest,
            // 0x7F, becomes 255 and the smallest, 0x80, becomes 0.
            if (type == NKSAMPLE_U8)
                p[0] = static_cast<uint8_t>(p[0] ^ 0x80);
        }
        }
    }
    return out;
}

// A buffer whose block starts `offset` bytes past a 16-byte boundary, with guard bytes around it.
struct tBUFFER {
    std::vector<uint8_t> storage;
    size_t start = 0, size = 0;
    // Room for both guards, up to 15 bytes of rounding and an offset of up to 15. In the worst
    // case the block starts at 24 + 15 + 15 = 54, which leaves 80 - 54 = 26 bytes after it, still
    // more than kGuard. Offsets of 16 or more would eat into the trailing guard, which is why
    // callers take their sums modulo 16.
    tBUFFER(size_t bytes, int offset) : storage(bytes + 2 * kGuard + 32, kGuardByte), size(bytes)
    {
        uintptr_t base = reinterpret_cast<uintptr_t>(storage.data()) + kGuard;
        base = (base + 15) & ~uintptr_t(15);
        // An index into storage rather than a pointer. The alignment belongs to this one
        // allocation: a copy would keep start but could lie at another address modulo 16, so the
        // tests build each buffer where it is used.
        start = base - reinterpret_cast<uintptr_t>(storage.data()) + offset;
    }
    uint8_t* data() { return storage.data() + start; }
    // Copies the block out without its guards. The lambdas return this because their buffers are
    // gone once they end.
    std::vector<uint8_t> Bytes() const { return {storage.begin() + start, storage.begin() + start + size}; }
    bool GuardsIntact() const
    {
        // Looks at every byte outside the block, the alignment slack included, so a stray write
        // counts even when it lands beyond the first kGuard bytes.
        for (size_t i = 0; i < storage.size(); ++i)
            if ((i < start || i >= start + size) && storage[i] != kGuardByte)
                return false;
        return true;
    }
};

// ---- the definitions --------------------------------------------------------------------------

// A sample's value as the routines read it (single precision, as they do).
double Value(int32_t type, const uint8_t* p)
{
    // Integers are scaled so that the most negative one is exactly -1. The largest positive one
    // stays below 1 for the 8, 16 and 24-bit types: U8 runs from -1 for 0 to 0.9921875 for 255.
    switch (type) {
    case NKSAMPLE_U8: return (p[0] - 128) * (1.0f / 128.0f);
    case NKSAMPLE_I16: return static_cast<int16_t>(p[0] | p[1] << 8) * (1.0f / 32768.0f);
    case NKSAMPLE_I24: {
        // The three bytes go into the top of a 32-bit word so that the shift back by 8 copies the
        // sign down. Bytes 00 00 80 become 0x80000000, then -8388608, and the value is -1.
        const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                               static_cast<uint32_t>(p[2]) << 24) >> 8;
        return static_cast<float>(v) * (1.0f / 8388608.0f);
    }
    case NKSAMPLE_I32: {
        int32_t v;
        memcpy(&v, p, 4);
        // Scaled in double and rounded once to single precision, which keeps 24 significant bits.
        // The largest sample, 2147483647, therefore reads as exactly 1.
        return static_cast<float>(v * (1.0 / 2147483648.0));
    }
    case NKSAMPLE_F32: {
        float v;
        memcpy(&v, p, 4);
        return v;
    }
    case NKSAMPLE_F64: {
        double v;
        memcpy(&v, p, 8);
        return static_cast<float>(v);
    }
    }
    return 0;
}

// A value stored as the routines store it: scaled, clipped, rounded half up.
void Put(int32_t type, uint8_t* p, double v)
{
    // Clips before converting, so the cast stays in range however large x is. Halves round up,
    // towards positive: 2.5 gives 3, -1.5 gives -1 and -2.5 gives -2. The input must not be NaN,
    // which would fail both comparisons and reach the cast.
    auto whole = [](double x, double lo, double hi) {
        return static_cast<int64_t>(x <= lo ? lo : x >= hi ? hi : floor(x + 0.5));
    };
    switch (type) {
    // Rounded and clipped as a signed value first, then offset by 128: 1.0 scales to 128, clips to
    // 127 and is stored as 255, while -1.0 is stored as 0.
    case NKSAMPLE_U8: p[0] = static_cast<uint8_t>(whole(v * 128, -128, 127) + 128); break;
    case NKSAMPLE_I16: {
        const int64_t s = whole(v * 32768, -32768, 32767);
        p[0] = static_cast<uint8_t>(s), p[1] = static_cast<uint8_t>(s >> 8);
        break;
    }
    case NKSAMPLE_I24: {
        const int64_t s = whole(v * 8388608, -8388608, 8388607);
        for (int b = 0; b < 3; ++b)
            p[b] = static_cast<uint8_t>(s >> (8 * b));
        break;
    }
    case NKSAMPLE_I32: {
        const int32_t s = static_cast<int32_t>(whole(v * 2147483648.0, -2147483648.0, 2147483647.0));
        memcpy(p, &s, 4);
        break;
    }
    case NKSAMPLE_F32: {
        // Float output is not clipped: a value beyond plus or minus 1 is stored as it is, only
        // rounded to single precision.
        const float f = static_cast<float>(v);
        memcpy(p, &f, 4);
        break;
    }
    case NKSAMPLE_F64: memcpy(p, &v, 8); break;
    }
}

std::vector<uint8_t> Spread(const std::vector<uint8_t>& in, int bytes, int sch, int dch, int channel, int frames)
{
    // Samples are copied as raw bytes, without going through a value, so the source's exact bits
    // are expected. With 6 source channels and channel 5, frame 1 reads sample 1 * 6 + 5 = 11.
    // With dch 1 this is also the definition of an extraction.
    std::vector<uint8_t> out(static_cast<size_t>(frames) * dch * bytes);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < dch; ++c)
            memcpy(&out[(f * dch + c) * bytes], &in[(f * sch + channel) * bytes], bytes);
    return out;
}

std::vector<uint8_t> Average(const std::vector<uint8_t>& in, int32_t type, int sch, int dch, int frames)
{
    const int bytes = NkAudio_GetSampleBytes(type);
    std::vector<uint8_t> out(static_cast<size_t>(frames) * dch * bytes);
    for (int f = 0; f < frames; ++f) {
        // Summed in double, so two float samples of 3.0e38 do not overflow before the division.
        // Put then rounds the mean: I16 samples 1 and 2 average 1.5 and give 2, while -1 and -2
        // average -1.5 and give -1.
        double sum = 0;
        for (int c = 0; c < sch; ++c)
            sum += Value(type, &in[(f * sch + c) * bytes]);
        for (int c = 0; c < dch; ++c)
            Put(type, &out[(f * dch + c) * bytes], sum / sch);
    }
    return out;
}

// Runs the routine on both paths and checks each against the definition.
void OnBothPaths(const std::string& what, const std::function<std::vector<uint8_t>()>& run,
                 const std::vector<uint8_t>& want)
{
    for (bool vectors : {true, false}) {
        // Declared inside the loop body, so each pass sets its own mask and puts the old one back
        // before the next pass begins.
        CCpuMask mask(vectors);
        const std::vector<uint8_t> got = run();
        // The sizes must match before the bytes are indexed. A failed ASSERT only leaves this
        // function: the calling test goes on with its next combination, so one run can report
        // several broken cases.
        ASSERT_EQ(want.size(), got.size()) << what;
        for (size_t i = 0; i < want.size(); ++i)
            ASSERT_EQ(want[i], got[i]) << what << (vectors ? " (vector path)" : " (scalar path)") << " at byte " << i;
    }
}

struct tLAYOUT {
    int sch, dch;
};

TEST(SampleKernels, SpreadCopiesOneChannelToEveryDestinationChannel)
{
    // The channel loop below steps by 5 for wide sources, so six channels are tried at 0 and 5
    // only, and mono and stereo at every channel. The pair {1, 1} amounts to a plain copy.
    const tLAYOUT layouts[] = {{1, 2}, {2, 2}, {1, 6}, {2, 6}, {6, 2}, {1, 1}, {6, 1}};
    for (int32_t type : kTypes)
        for (const tLAYOUT& l : layouts)
            for (int channel = 0; channel < l.sch; channel += l.sch > 2 ? 5 : 1)
                for (int32_t frames : kFrames)
                    for (int offset : kOffsets) {
                        const int bytes = NkAudio_GetSampleBytes(type);
                        const std::vector<uint8_t> in = Samples(type, static_cast<size_t>(frames) * l.sch, frames);
                        const WAVEFORMATEX sf = Format(type, l.sch), df = Format(type, l.dch);
                        const std::string what = std::string("spread ") + TypeName(type) + " " +
                                                 std::to_string(l.sch) + " to " + std::to_string(l.dch) + " of " +
                                                 std::to_string(frames) + " at +" + std::to_string(offset);
                        OnBothPaths(what, [&] {
                            // The source is shifted 3 bytes further than the destination, modulo
                            // 16, so the two are never equally aligned: a destination at 0 has its
                            // source at 3, and one at 12 has it at 15. The destination starts out
                            // full of guard bytes, so samples left unwritten stand out.
                            tBUFFER s(in.size(), (offset + 3) % 16), d(static_cast<size_t>(frames) * l.dch * bytes, offset);
                            memcpy(s.data(), in.data(), in.size());
                            // EXPECT rather than ASSERT, as everywhere in these lambdas: ASSERT
                            // returns without a value and cannot be used in a function that
                            // returns one.
                            EXPECT_EQ(S_OK, NkAudio_CopyChannelToMultiMono(&df, d.data(), &sf, s.data(), frames, channel));
                            EXPECT_TRUE(d.GuardsIntact()) << what;
                            return d.Bytes();
                        }, Spread(in, bytes, l.sch, l.dch, channel, frames));
                    }
}

TEST(SampleKernels, SpreadInPlaceWidensWithoutLosingAFrame)
{
    for (int32_t type : {NKSAMPLE_I16, NKSAMPLE_F32, NKSAMPLE_I24})
        for (int32_t frames : kFrames)
            for (const tLAYOUT l : {tLAYOUT{1, 2}, tLAYOUT{2, 6}, tLAYOUT{2, 2}}) {
                const int bytes = NkAudio_GetSampleBytes(type);
                const std::vector<uint8_t> in = Samples(type, static_cast<size_t>(frames) * l.sch, 7 + frames);
                const WAVEFORMATEX sf = Format(type, l.sch), df = Format(type, l.dch);
                OnBothPaths(std::string("spread in place ") + TypeName(type), [&] {
                    // Sized for the wider destination, with the input at its front. Every layout
                    // here has at least as many channels out as in. From mono to stereo, output
                    // frame 1 covers samples 2 and 3, where source frames 2 and 3 still lie, so a
                    // routine writing forwards would destroy frames it has yet to read.
                    tBUFFER b(static_cast<size_t>(frames) * l.dch * bytes, 2);
                    memcpy(b.data(), in.data(), in.size());
                    EXPECT_EQ(S_OK, NkAudio_CopyChannelToMultiMono(&df, b.data(), &sf, b.data(), frames, l.sch - 1));
                    EXPECT_TRUE(b.GuardsIntact());
                    return b.Bytes();
                }, Spread(in, bytes, l.sch, l.dch, l.sch - 1, frames));
            }
}

TEST(SampleKernels, ExtractTakesOneChannelApartAndInPlace)
{
    for (int32_t type : kTypes)
        for (int sch : {2, 6})
            for (int channel : {0, sch - 1})
                for (int32_t frames : kFrames)
                    for (int offset : kOffsets)
                        for (bool inPlace : {false, true}) {
                            const int bytes = NkAudio_GetSampleBytes(type);
                            const std::vector<uint8_t> in = Samples(type, static_cast<size_t>(frames) * sch, 3 * frames);
                            const WAVEFORMATEX sf = Format(type, sch), df = Format(type, 1);
                            // An extraction is a spread to a single destination channel, so the
                            // same definition serves both.
                            std::vector<uint8_t> want = Spread(in, bytes, sch, 1, channel, frames);
                            const std::string what = std::string("extract ") + TypeName(type) + " of " +
                                                     std::to_string(sch) + (inPlace ? " in place" : "");
                            OnBothPaths(what, [&] {
                                tBUFFER s(in.size(), offset);
                                memcpy(s.data(), in.data(), in.size());
                                // Built for the in-place run as well, where the routine is not
                                // given it; its guards are then simply still intact.
                                tBUFFER d(want.size(), (offset + 5) % 16);
                                uint8_t* to = inPlace ? s.data() : d.data();
                                EXPECT_EQ(S_OK, NkAudio_ExtractChannel(&df, to, &sf, s.data(), frames, channel));
                                // Only as many bytes as the mono result holds are compared. In
                                // place, the rest of the larger source block lies beyond the
                                // result, and this test expects nothing particular of it.
                                std::vector<uint8_t> got(to, to + want.size());
                                EXPECT_TRUE(s.GuardsIntact() && d.GuardsIntact()) << what;
                                return got;
                            }, want);
                        }
}

TEST(SampleKernels, AverageOfTheChannelsRoundsAsOneSampleAtATime)
{
    // {1, 2} averages a single channel, yet its expected samples still pass through Value and Put.
    // For I32 that costs low bits: 16777217 needs 25 bits, reads as 16777216 in single precision
    // and is expected back as that.
    const tLAYOUT layouts[] = {{2, 1}, {2, 2}, {6, 1}, {6, 2}, {1, 2}};
    for (int32_t type : kTypes)
        for (const tLAYOUT& l : layouts)
            for (int32_t frames : kFrames)
                for (int offset : {0, 1, 4, 6})
                    for (bool inPlace : {false, true}) {
                        const int bytes = NkAudio_GetSampleBytes(type);
                        const size_t outBytes = static_cast<size_t>(frames) * l.dch * bytes;
                        const std::vector<uint8_t> in = Samples(type, static_cast<size_t>(frames) * l.sch, 11 * frames);
                        const WAVEFORMATEX sf = Format(type, l.sch), df = Format(type, l.dch);
                        const std::string what = std::string("average ") + TypeName(type) + " " +
                                                 std::to_string(l.sch) + " to " + std::to_string(l.dch) +
                                                 (inPlace ? " in place" : "") + " of " + std::to_string(frames);
                        OnBothPaths(what, [&] {
                            // Large enough for whichever side is bigger, since the in-place run
                            // writes its result here too: four I16 frames from mono to stereo read
                            // 8 bytes and write 16.
                            tBUFFER s(std::max(in.size(), outBytes), offset);
                            memcpy(s.data(), in.data(), in.size());
                            tBUFFER d(outBytes, (offset + 9) % 16);
                            uint8_t* to = inPlace ? s.data() : d.data();
                            EXPECT_EQ(S_OK, NkAudio_ChannelChangeAvg(&df, to, &sf, s.data(), frames));
                            return std::vector<uint8_t>(to, to + outBytes);
                        }, Average(in, type, l.sch, l.dch, frames));
                    }
}

TEST(SampleKernels, StereoChannelOperationsInPlace)
{
    for (int32_t type : kTypes)
        for (int32_t frames : kFrames)
            for (int offset : kOffsets) {
                const int bytes = NkAudio_GetSampleBytes(type);
                const std::vector<uint8_t> in = Samples(type, static_cast<size_t>(frames) * 2, 5 * frames + 1);
                const WAVEFORMATEX f = Format(type, 2);
                auto sample = [&](const std::vector<uint8_t>& v, int frame, int c) { return &v[(frame * 2 + c) * bytes]; };
                // Here run applies the routine to a buffer in place, and want makes the same
                // change to a copy of the input by plain copying.
                struct tCASE {
                    const char* name;
                    std::function<HRESULT(uint8_t*)> run;
                    std::function<void(std::vector<uint8_t>&)> want;
                };
                uint8_t quiet[8];
                // One silent sample, with room for the widest type at 8 bytes. Silence is 0x80 for
                // offset 8-bit samples; for the other integers and for floats all bytes are zero.
                memset(quiet, type == NKSAMPLE_U8 ? 0x80 : 0, sizeof(quiet));
                const tCASE cases[] = {
                    {"left to right", [&](uint8_t* b) { return NkAudio_CopyChannelToChannel(&f, b, frames, 0, 1); },
                     [&](std::vector<uint8_t>& w) {
                         for (int i = 0; i < frames; ++i)
                             memcpy(&w[(i * 2 + 1) * bytes], sample(in, i, 0), bytes);
                     }},
                    {"right to left", [&](uint8_t* b) { return NkAudio_CopyChannelToChannel(&f, b, frames, 1, 0); },
                     [&](std::vector<uint8_t>& w) {
                         for (int i = 0; i < frames; ++i)
                             memcpy(&w[i * 2 * bytes], sample(in, i, 1), bytes);
                     }},
                    {"mute left", [&](uint8_t* b) { return NkAudio_MuteChannel(&f, b, frames, 0); },
                     [&](std::vector<uint8_t>& w) {
                         for (int i = 0; i < frames; ++i)
                             memcpy(&w[i * 2 * bytes], quiet, bytes);
                     }},
                    {"mute right", [&](uint8_t* b) { return NkAudio_MuteChannel(&f, b, frames, 1); },
                     [&](std::vector<uint8_t>& w) {
                         for (int i = 0; i < frames; ++i)
                             memcpy(&w[(i * 2 + 1) * bytes], quiet, bytes);
                     }},
                    {"swap", [&](uint8_t* b) { return NkAudio_SwapStereoChannels(&f, b, frames); },
                     [&](std::vector<uint8_t>& w) {
                         // Both copies read from the untouched input rather than from w, so the
                         // second still finds the original left sample after the first has
                         // overwritten it.
                         for (int i = 0; i < frames; ++i) {
                             memcpy(&w[i * 2 * bytes], sample(in, i, 1), bytes);
                             memcpy(&w[(i * 2 + 1) * bytes], sample(in, i, 0), bytes);
                         }
                     }},
                    {"reverse", [&](uint8_t* b) { return NkAudio_Reverse(&f, b, &f, b, frames, 1.0f); },
                     [&](std::vector<uint8_t>& w) {
                         // Whole frames change places and the channels inside each keep their
                         // order: frames (1,2) (3,4) (5,6) become (5,6) (3,4) (1,2). With an odd
                         // count the middle frame stays where it is.
                         for (int i = 0; i < frames; ++i)
                             memcpy(&w[i * 2 * bytes], sample(in, frames - 1 - i, 0), 2 * bytes);
                     }},
                };
                for (const tCASE& c : cases) {
                    // Starts from the full input, so the channel that an operation leaves alone is
                    // compared as well and must come back unchanged.
                    std::vector<uint8_t> want = in;
                    c.want(want);
                    OnBothPaths(std::string(c.name) + " " + TypeName(type) + " of " + std::to_string(frames), [&] {
                        tBUFFER b(in.size(), offset);
                        memcpy(b.data(), in.data(), in.size());
                        EXPECT_EQ(S_OK, c.run(b.data()));
                        EXPECT_TRUE(b.GuardsIntact()) << c.name;
                        return b.Bytes();
                    }, want);
                }
            }
}

TEST(SampleKernels, SwapAndReverseIntoAnotherBuffer)
{
    for (int32_t type : kTypes)
        for (int ch : {1, 2, 6})
            for (int32_t frames : kFrames)
                for (int offset : kOffsets) {
                    const int bytes = NkAudio_GetSampleBytes(type);
                    const std::vector<uint8_t> in = Samples(type, static_cast<size_t>(frames) * ch, 13 * frames + ch);
                    const WAVEFORMATEX f = Format(type, ch);
                    std::vector<uint8_t> reversed(in.size());
                    for (int i = 0; i < frames; ++i)
                        memcpy(&reversed[i * ch * bytes], &in[(frames - 1 - i) * ch * bytes], ch * bytes);
                    OnBothPaths(std::string("reverse into ") + TypeName(type), [&] {
                        tBUFFER s(in.size(), offset), d(in.size(), (offset + 7) % 16);
                        memcpy(s.data(), in.data(), in.size());
                        EXPECT_EQ(S_OK, NkAudio_Reverse(&f, d.data(), &f, s.data(), frames, 1.0f));
                        EXPECT_TRUE(d.GuardsIntact());
                        return d.Bytes();
                    }, reversed);
                    // Reversal is tried for every channel count, but the swap is defined here for
                    // two channels only. The continue moves on to the next offset.
                    if (ch != 2)
                        continue;
                    std::vector<uint8_t> swapped(in.size());
                    for (int i = 0; i < frames; ++i) {
                        memcpy(&swapped[i * 2 * bytes], &in[(i * 2 + 1) * bytes], bytes);
                        memcpy(&swapped[(i * 2 + 1) * bytes], &in[i * 2 * bytes], bytes);
                    }
                    OnBothPaths(std::string("swap into ") + TypeName(type), [&] {
                        tBUFFER s(in.size(), offset), d(in.size(), (offset + 7) % 16);
                        memcpy(s.data(), in.data(), in.size());
                        EXPECT_EQ(S_OK, NkAudio_CopySwapStereoChannels(&f, d.data(), s.data(), frames));
                        EXPECT_TRUE(d.GuardsIntact());
                        return d.Bytes();
                    }, swapped);
                }
}

TEST(SampleKernels, ReverseConvertsAndScalesEachSampleAsTheCopyDoes)
{
    for (int32_t from : kTypes)
        for (int32_t to : {NKSAMPLE_F32, NKSAMPLE_I16, NKSAMPLE_I24})
            for (float gain : {1.0f, 0.7f})
                for (int32_t frames : {0, 1, 3, 600, 1023}) {
                    const int ch = 2, fb = NkAudio_GetSampleBytes(from), tb = NkAudio_GetSampleBytes(to);
                    const std::vector<uint8_t> in = Samples(from, static_cast<size_t>(frames) * ch, frames + from);
                    // The definition: the copy function on each frame in turn.
                    PFNNKAUDIOCOPY copy = NkAudio_GetCopyFunction2(to, from);
                    std::vector<uint8_t> want(static_cast<size_t>(frames) * ch * tb);
                    // One copy call per frame, taking the source from its last frame backwards, ch
                    // samples at a time. This test therefore pins down the order of the frames and
                    // relies on the copy for the values, which the conversion test below checks
                    // against ConvertOne.
                    for (int i = 0; i < frames; ++i)
                        copy(&want[i * ch * tb], &in[(frames - 1 - i) * ch * fb], ch, gain);
                    const WAVEFORMATEX sf = Format(from, ch), df = Format(to, ch);
                    OnBothPaths(std::string("reverse ") + TypeName(from) + " to " + TypeName(to), [&] {
                        // Offsets of 1 and 3 leave both blocks off the natural alignment of every
                        // multi-byte sample type used here.
                        tBUFFER s(in.size(), 1), d(want.size(), 3);
                        memcpy(s.data(), in.data(), in.size());
                        EXPECT_EQ(S_OK, NkAudio_Reverse(&df, d.data(), &sf, s.data(), frames, gain));
                        return d.Bytes();
                    }, want);
                }
}

TEST(SampleKernels, FloatMixAndScaledCopyMatchTheirDefinitions)
{
    // Offsets are multiples of 4 because the blocks are handed over as float pointers, which must
    // keep their own alignment; only the 16-byte alignment varies.
    for (int32_t samples : {0, 1, 3, 4, 5, 7, 8, 9, 17, 1023})
        for (int offset : {0, 4, 8, 12})
            for (float gain : {1.0f, -0.5f, 0.123456f}) {
                const std::vector<uint8_t> a = Samples(NKSAMPLE_F32, samples, samples + 1);
                const std::vector<uint8_t> b = Samples(NKSAMPLE_F32, samples, samples + 2);
                std::vector<float> x(samples), y(samples), mixed(samples), scaled(samples);
                memcpy(x.data(), a.data(), a.size());
                memcpy(y.data(), b.data(), b.size());
                for (int i = 0; i < samples; ++i) {
                    // Compared bit for bit, so the routine has to round the product and the sum
                    // exactly as this expression does. A path that merely came close would fail.
                    mixed[i] = x[i] + y[i] * gain;
                    scaled[i] = y[i] * gain;
                }
                auto bytesOf = [](const std::vector<float>& v) {
                    std::vector<uint8_t> out(v.size() * 4);
                    memcpy(out.data(), v.data(), out.size());
                    return out;
                };
                OnBothPaths("mix", [&] {
                    tBUFFER d(a.size(), offset), s(b.size(), (offset + 4) % 16);
                    // Mixing adds to what the destination already holds, so it is filled with the
                    // first signal before the call.
                    memcpy(d.data(), a.data(), a.size());
                    memcpy(s.data(), b.data(), b.size());
                    NkAudio_MixFloat(reinterpret_cast<float*>(d.data()), reinterpret_cast<const float*>(s.data()),
                                     samples, gain);
                    EXPECT_TRUE(d.GuardsIntact());
                    return d.Bytes();
                }, bytesOf(mixed));
                PFNNKAUDIOCOPY copy = NkAudio_GetCopyFunction2(NKSAMPLE_F32, NKSAMPLE_F32);
                for (bool inPlace : {false, true})
                    OnBothPaths("scaled copy", [&] {
                        tBUFFER d(a.size(), offset), s(b.size(), (offset + 8) % 16);
                        memcpy(s.data(), b.data(), b.size());
                        // The destination is also filled with the source signal, so that the
                        // in-place run has its input there; the other run reads from s and
                        // overwrites it.
                        memcpy(d.data(), b.data(), b.size());
                        copy(d.data(), inPlace ? d.data() : s.data(), samples, gain);
                        EXPECT_TRUE(d.GuardsIntact());
                        return d.Bytes();
                    }, bytesOf(scaled));
            }
}

// The copy's definition: integers at unit gain move as whole numbers scaled to 32 bits (the low bits
// of a narrowing dropped); everything else goes through the sample's value times the gain.
void ConvertOne(int32_t to, uint8_t* d, int32_t from, const uint8_t* s, float gain)
{
    const bool integers = from <= NKSAMPLE_I32 && to <= NKSAMPLE_I32;
    // An unscaled copy between equal types must keep every bit. Going through Value would round
    // F64 and I32 samples to single precision.
    if (from == to && gain == 1.0f) {
        memcpy(d, s, NkAudio_GetSampleBytes(from));
        return;
    }
    if (integers && gain == 1.0f) {
        // Holds the sample in the top bytes of a 32-bit word, with the 8-bit offset removed: U8
        // 200 becomes 0x48000000.
        uint32_t w = 0;
        switch (from) {
        case NKSAMPLE_U8: w = static_cast<uint32_t>(s[0] ^ 0x80) << 24; break;
        case NKSAMPLE_I16: w = static_cast<uint32_t>(s[0]) << 16 | static_cast<uint32_t>(s[1]) << 24; break;
        case NKSAMPLE_I24: w = static_cast<uint32_t>(s[0]) << 8 | static_cast<uint32_t>(s[1]) << 16 | static_cast<uint32_t>(s[2]) << 24; break;
        case NKSAMPLE_I32: memcpy(&w, s, 4); break;
        }
        const int bytes = NkAudio_GetSampleBytes(to);
        // Takes the top bytes of the word, low byte first. Narrowing drops bits instead of
        // rounding: I24 0x12FFFF gives I16 0x12FF. I16 -1 to U8 gives 0xFF and, with its offset,
        // 127, whereas the value route would have rounded it to 128.
        for (int b = 0; b < bytes; ++b)
            d[b] = static_cast<uint8_t>(w >> (32 - 8 * bytes + 8 * b));
        if (to == NKSAMPLE_U8)
            d[0] = static_cast<uint8_t>(d[0] ^ 0x80);
        return;
    }
    // The product is formed in double, where that of two single-precision numbers is exact, so a
    // float result is rounded only once. Integer results clip: 1.0 at a gain of -1.3 becomes
    // -32768 in I16.
    Put(to, d, Value(from, s) * gain);
}

TEST(SampleKernels, ConversionsBetweenEveryPairOfTypes)
{
    for (int32_t from : kTypes)
        for (int32_t to : kTypes)
            for (float gain : {1.0f, 0.7f, -1.3f})
                for (int32_t samples : {0, 1, 3, 4, 5, 7, 8, 9, 17, 1023})
                    for (int offset : {0, 1, 3, 4}) {
                        const int fb = NkAudio_GetSampleBytes(from), tb = NkAudio_GetSampleBytes(to);
                        const std::vector<uint8_t> in = Samples(from, samples, 17 * samples + from);
                        std::vector<uint8_t> want(static_cast<size_t>(samples) * tb);
                        for (int i = 0; i < samples; ++i)
                            ConvertOne(to, &want[i * tb], from, &in[i * fb], gain);
                        PFNNKAUDIOCOPY copy = NkAudio_GetCopyFunction2(to, from);
                        // Ends the whole test on a missing routine, since the lambda below would
                        // call through a null pointer.
                        ASSERT_TRUE(copy);
                        OnBothPaths(std::string("convert ") + TypeName(from) + " to " + TypeName(to) + " x" +
                                        std::to_string(gain) + " of " + std::to_string(samples),
                                    [&] {
                                        // The destination lies 6, 7, 9 or 10 bytes past a 16-byte
                                        // boundary, so it is not 4-byte aligned in any of these
                                        // cases.
                                        tBUFFER s(in.size(), offset), d(want.size(), (offset + 6) % 16);
                                        memcpy(s.data(), in.data(), in.size());
                                        copy(d.data(), s.data(), samples, gain);
                                        EXPECT_TRUE(d.GuardsIntact());
                                        return d.Bytes();
                                    },
                                    want);
                    }
}

// ---- the ramp kernels ------------------------------------------------------------------------

TEST(SampleKernels, RampsGiveTheSameBytesOnBothPaths)
{
    // Every combination of curve, length, offset, form and add is run on both paths, and the
    // scalar bytes serve as the reference for the vector ones.
    const int32_t curves[] = {ENVCURVE_HOLD, ENVCURVE_LINEAR, ENVCURVE_FAST, ENVCURVE_SLOW, ENVCURVE_SMOOTH,
                              ENVCURVE_SHARP};
    for (int32_t curve : curves)
        for (int32_t frames : {1, 2, 3, 17, 1023})
            for (int64_t offset : {-5LL, 0LL, 100LL})
                for (int form = 0; form < 3; ++form)
                    for (int add = 0; add < 2; ++add) {
                        tRAMPSEG seg = {};
                        seg.nCurve = curve;
                        seg.fStart = 0.9f;
                        seg.fEnd = 0.05f;
                        // Counted from these offsets with a length of 777, the runs of 1023 frames
                        // go past the end of the segment, and -5 begins before its start.
                        seg.nOffset = offset;
                        seg.nLength = 777;
                        seg.dScale = 1.0;
                        const std::vector<uint8_t> in = Samples(NKSAMPLE_F32, 2 * static_cast<size_t>(frames), frames);
                        // The destination's earlier contents, from a fixed seed, so both passes
                        // start from identical bytes whether the result is added to them or
                        // replaces them.
                        const std::vector<uint8_t> base = Samples(NKSAMPLE_F32, 2 * static_cast<size_t>(frames), 99);
                        std::vector<uint8_t> results[2];
                        // The index is the path: results[0] comes from the scalar one and
                        // results[1] from the vector one. Both buffers are rebuilt on each pass
                        // because the routine changes the destination.
                        for (int vectors = 0; vectors < 2; ++vectors) {
                            CCpuMask mask(vectors != 0);
                            tBUFFER s(in.size(), 4), d(in.size(), 8);
                            memcpy(s.data(), in.data(), in.size());
                            memcpy(d.data(), base.data(), base.size());
                            const float* src = reinterpret_cast<const float*>(s.data());
                            float* dst = reinterpret_cast<float*>(d.data());
                            if (form == 0)
                                AudioMix_RampGains(&seg, src, dst, frames, add);
                            else if (form == 1)
                                AudioMix_RampGainsLeftScaled(&seg, src, dst, frames, 0.37, add);
                            else
                                AudioMix_RampGainsRightScaled(&seg, src, dst, frames, 0.61, add);
                            EXPECT_TRUE(d.GuardsIntact());
                            results[vectors] = d.Bytes();
                        }
                        EXPECT_TRUE(results[0] == results[1])
                            << "curve " << curve << ", " << frames << " frames from " << offset << ", form " << form
                            << (add ? ", added" : "");
                    }
}

// ---- the resampler ----------------------------------------------------------------------------

std::vector<float> Resampled(int ch, double factor, uint32_t mode, const std::vector<float>& in, int32_t block)
{
    HNKRESAMPLE h = nullptr;
    EXPECT_EQ(S_OK, NkAudio_Resample2OpenEx(&h, NKSAMPLE_F32, ch, factor, mode));
    std::vector<float> out;
    // EXPECT does not stop the function, so a failed open has to be caught here before the handle
    // is used. The caller then sees an empty result and fails on its length.
    if (!h)
        return out;
    const int32_t frames = static_cast<int32_t>(in.size() / ch);
    int32_t read = 0;
    std::vector<float> piece;
    while (read < frames) {
        const int32_t k = std::min(block, frames - read);
        // Room for the block at the new rate and a few frames more: 64 frames at 48000 / 44100
        // give 69.66 + 8, cut to 77. The same expression is passed as the capacity below, so the
        // two must be changed together.
        piece.assign(static_cast<size_t>(block * factor + 8) * ch, 0.0f);
        int32_t produced = 0, consumed = 0;
        EXPECT_EQ(S_OK, NkAudio_Resample2Process(h, piece.data(), static_cast<int32_t>(block * factor + 8), &produced,
                                                 in.data() + static_cast<size_t>(read) * ch, k, &consumed));
        out.insert(out.end(), piece.begin(), piece.begin() + static_cast<size_t>(produced) * ch);
        // Advances by what was taken, not by what was offered, so any frames left over are offered
        // again. The loop ends only when all the input is used, so it depends on calls making
        // progress.
        read += consumed;
    }
    NkAudio_Resample2Close(h);
    return out;
}

TEST(SampleKernels, ResamplerVectorPathAgreesWithTheScalarSums)
{
    struct tCASE {
        int ch;
        double factor;   // exact phases (small ratios) and interpolated ones
        uint32_t mode;
    };
    const tCASE cases[] = {{1, 48000.0 / 44100, NKRESAMPLE_GOOD}, {2, 48000.0 / 44100, NKRESAMPLE_GOOD},
                           {2, 48000.0 / 44100, NKRESAMPLE_BEST}, {1, 0.5, NKRESAMPLE_FAST},
                           {2, 44100.0 / 48000, NKRESAMPLE_GOOD}, {2, 1.0 / 1.0337, NKRESAMPLE_GOOD},
                           {1, 1.4142135, NKRESAMPLE_BEST},      {3, 48000.0 / 44100, NKRESAMPLE_GOOD}};
    for (const tCASE& c : cases)
        for (int32_t block : {1, 7, 64, 1023}) {
            std::vector<float> in(static_cast<size_t>(3001) * c.ch);
            for (size_t i = 0; i < in.size(); ++i)
                in[i] = static_cast<float>(0.9 * sin(i * 0.0123 + (i % c.ch)) + 0.05 * sin(i * 1.7));
            std::vector<float> vector, scalar;
            {
                // Each path has a scope of its own, so this mask is undone before the scalar one
                // is set.
                CCpuMask mask(true);
                vector = Resampled(c.ch, c.factor, c.mode, in, block);
            }
            {
                CCpuMask mask(false);
                scalar = Resampled(c.ch, c.factor, c.mode, in, block);
            }
            ASSERT_EQ(scalar.size(), vector.size());
            // Keeps the comparison from passing on nothing: two empty outputs would agree. Even at
            // a factor of 0.5, 3001 mono frames should leave well over 1000 samples.
            ASSERT_GT(scalar.size(), 1000u);
            // Collects the largest difference over the whole output, so a broken case gives one
            // message rather than one for each sample.
            double worst = 0;
            for (size_t i = 0; i < scalar.size(); ++i)
                worst = std::max(worst, fabs(static_cast<double>(scalar[i]) - vector[i]));
            // The sums differ only in their order: far below a 24-bit step.
            EXPECT_LT(worst, 1e-6) << c.ch << " channels, factor " << c.factor << ", blocks of " << block;
        }
}

// The 256-bit loops of exact ratios sum the same products in the same order as the 128-bit ones.
TEST(SampleKernels, ResamplerWideVectorsGiveTheSameBits)
{
    // Without AVX both runs below would take the same loops and agree trivially, so the test is
    // reported as skipped instead of passed.
    if (!(NkGetCPUSupport(0) & NKCPU_AVX))
        GTEST_SKIP() << "no 256-bit vectors here";
    struct tCASE {
        int ch;
        double factor;
        uint32_t mode;
    };
    const tCASE cases[] = {{1, 48000.0 / 44100, NKRESAMPLE_GOOD}, {2, 48000.0 / 44100, NKRESAMPLE_GOOD},
                           {1, 44100.0 / 48000, NKRESAMPLE_BEST}, {2, 0.5, NKRESAMPLE_FAST},
                           {2, 2.0, NKRESAMPLE_BEST},             {1, 3.0, NKRESAMPLE_FAST}};
    for (const tCASE& c : cases)
        for (int32_t block : {1, 7, 1023}) {
            std::vector<float> in(static_cast<size_t>(3001) * c.ch);
            for (size_t i = 0; i < in.size(); ++i)
                in[i] = static_cast<float>(0.9 * sin(i * 0.0123 + (i % c.ch)) + 0.05 * sin(i * 1.7));
            std::vector<float> wide = Resampled(c.ch, c.factor, c.mode, in, block), narrow;
            {
                // Hides AVX alone and leaves SSE2 visible, which CCpuMask cannot do. The mask is
                // restored by hand, which works because Resampled uses only EXPECT and so returns
                // here even after a failure.
                const uint32_t old = NkSetCPUSupportMask(~static_cast<uint32_t>(NKCPU_AVX));
                narrow = Resampled(c.ch, c.factor, c.mode, in, block);
                NkSetCPUSupportMask(old);
            }
            ASSERT_GT(wide.size(), 1000u);
            ASSERT_EQ(narrow.size(), wide.size());
            // No tolerance, unlike the scalar comparison above: with the same order of summation
            // even the last bit of each sample has to match.
            EXPECT_EQ(0, memcmp(narrow.data(), wide.data(), wide.size() * sizeof(float)))
                << c.ch << " channels, factor " << c.factor << ", blocks of " << block;
        }
}

} // namespace
