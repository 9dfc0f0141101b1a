// Sample conversions, silence, mixing, reversal and channel operations on interleaved buffers.
#include "nkaudio.h"

#include <emmintrin.h>
#include <math.h>
#include <string.h>

#include <type_traits>

#include "nkcpu.h"

namespace {

// Converts, mixes, reverses and rearranges interleaved audio samples of six types. The exported
// operations on a WAVEFORMATEX turn it into a sample type and a layout through LayoutOf and refuse
// or ignore formats that do not fit. Many then run an SSE2 loop over whole groups of samples and
// let a scalar loop carry on from the same index, so both loops must give the same results.
// Conversion goes through CopyConvert, compiled once per pair of types and picked by
// NkAudio_GetCopyFunction2. Whether buffers are apart, identical or overlapping decides which loop
// may run and in which direction.
const GUID kSubPcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// The first field of both identifiers holds the plain format tag: 1 for PCM, 3 for IEEE float.
const GUID kSubFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// The vector paths run unless the processor mask hides SSE2 (the tests compare both).
bool Vectors()
{
    return (NkGetCPUSupport(0) & NKCPU_SSE2) != 0;
}

// True when the two byte ranges do not overlap.
inline bool Apart(const void* a, size_t an, const void* b, size_t bn)
{
    // Ranges that only touch count as apart: 16 bytes at 0 and a range starting at 16 give 0 + 16
    // <= 16.
    const uintptr_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    return x + an <= y || y + bn <= x;
}

// Brings a sample to float with full scale at 1.0: an 8-bit 0 gives -1.0, 128 gives 0 and 255
// gives 127/128. Integer types thus never reach +1.0 before a gain, except where a 32-bit value
// rounds up to it. An unknown type reads as 0.
inline float Load(int32_t type, const uint8_t* p)
{
    switch (type) {
    case NKSAMPLE_U8: return (static_cast<int>(p[0]) - 128) * (1.0f / 128.0f);
    case NKSAMPLE_I16: {
        int16_t v;
        // memcpy because the address need not be aligned for the type, here and in the other
        // cases.
        memcpy(&v, p, 2);
        return v * (1.0f / 32768.0f);
    }
    case NKSAMPLE_I24: {
        // The three bytes go to the top of the word so that the sign lands in bit 31, and the
        // shift down by 8 extends it: FF FF FF becomes 0xFFFFFF00, then -1.
        int32_t v = static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 8) | (static_cast<uint32_t>(p[1]) << 16) |
                                         (static_cast<uint32_t>(p[2]) << 24));
        return static_cast<float>(v >> 8) * (1.0f / 8388608.0f);
    }
    case NKSAMPLE_I32: {
        int32_t v;
        memcpy(&v, p, 4);
        // A double holds each 32-bit value exactly, so the cast to float is the one rounding step.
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
        // Doubles are narrowed here, so a path that uses Load, such as a copy with gain or an
        // average, keeps float precision even between two F64 buffers.
        return static_cast<float>(v);
    }
    }
    return 0.0f;
}

// Rounds and saturates a scaled value into [lo, hi] (whole numbers within 32 bits): floor(v + 0.5),
// NaN becomes 0. No library call: the sum is truncated, then lowered where truncation rounded a
// negative up.
inline int32_t Saturate(double v, double lo, double hi)
{
    // NaN has to be caught first: it fails both range comparisons below and would reach the
    // conversion, which has no valid result for it.
    if (!(v == v))
        return 0;
    if (v <= lo)
        return static_cast<int32_t>(lo);
    if (v >= hi)
        return static_cast<int32_t>(hi);
    // For -2.7 the sum is -2.2, truncated to -2; that is above -2.2, so the result is -3. For -2.5
    // the sum is exactly -2 and stays, since halves round up.
    const double y = v + 0.5;
    int32_t t = _mm_cvttsd_si32(_mm_set_sd(y));
    if (static_cast<double>(t) > y)
        --t;
    return t;
}

// The same for two scaled values in double lanes, as whole numbers in the low two 32-bit lanes.
inline __m128i SaturatePair(__m128d v, __m128d lo, __m128d hi)
{
    // The mask comes before the clip because _mm_max_pd returns its second operand for NaN, which
    // would turn NaN into the lowest value.
    v = _mm_and_pd(v, _mm_cmpord_pd(v, v));   // NaN to 0
    const __m128d y = _mm_add_pd(_mm_min_pd(_mm_max_pd(v, lo), hi), _mm_set1_pd(0.5));
    const __m128i t = _mm_cvttpd_epi32(y);
    // The comparison gives one 64-bit mask per double; the shuffle brings one half of each into
    // the low two lanes. A set mask is -1, so adding it lowers just the lanes that truncation had
    // raised. The upper two lanes hold no result.
    const __m128i up = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpgt_pd(_mm_cvtepi32_pd(t), y)), _MM_SHUFFLE(3, 3, 2, 0));
    return _mm_add_epi32(t, up);
}

inline void Store(int32_t type, uint8_t* p, double v)
{
    switch (type) {
    case NKSAMPLE_U8: p[0] = static_cast<uint8_t>(Saturate(v * 128.0, -128.0, 127.0) + 128); break;
    case NKSAMPLE_I16: {
        int16_t s = static_cast<int16_t>(Saturate(v * 32768.0, -32768.0, 32767.0));
        memcpy(p, &s, 2);
        break;
    }
    case NKSAMPLE_I24: {
        int32_t s = static_cast<int32_t>(Saturate(v * 8388608.0, -8388608.0, 8388607.0));
        p[0] = static_cast<uint8_t>(s);
        p[1] = static_cast<uint8_t>(s >> 8);
        p[2] = static_cast<uint8_t>(s >> 16);
        break;
    }
    case NKSAMPLE_I32: {
        int32_t s = static_cast<int32_t>(Saturate(v * 2147483648.0, -2147483648.0, 2147483647.0));
        memcpy(p, &s, 4);
        break;
    }
    case NKSAMPLE_F32: {
        float f = static_cast<float>(v);
        memcpy(p, &f, 4);
        break;
    }
    case NKSAMPLE_F64: memcpy(p, &v, 8); break;
    }
}

// Integer samples as a whole number scaled to 32 bits, so that integer copies at unit gain are exact.
inline int64_t LoadInt(int32_t type, const uint8_t* p)
{
    // Example: an 8-bit 144 is 16 above the middle and becomes 0x10000000; StoreInt writes that as
    // 4096 in 16 bits, the same eighth of full scale.
    switch (type) {
    case NKSAMPLE_U8: return static_cast<int64_t>(static_cast<int>(p[0]) - 128) << 24;
    case NKSAMPLE_I16: {
        int16_t v;
        memcpy(&v, p, 2);
        return static_cast<int64_t>(v) << 16;
    }
    case NKSAMPLE_I24: {
        int32_t v = static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 8) | (static_cast<uint32_t>(p[1]) << 16) |
                                         (static_cast<uint32_t>(p[2]) << 24));
        // Unlike Load there is no shift down: the sample stays in the upper 24 bits, which is the
        // 32-bit scale.
        return v;
    }
    case NKSAMPLE_I32: {
        int32_t v;
        memcpy(&v, p, 4);
        return v;
    }
    }
    return 0;
}

inline bool IsInt(int32_t type)
{
    // Depends on the integer types being numbered in a row from U8 to I32.
    return type >= NKSAMPLE_U8 && type <= NKSAMPLE_I32;
}

// Stores a 32-bit-scaled integer in a narrower integer type: truncation of the low bits.
inline void StoreInt(int32_t type, uint8_t* p, int64_t v)
{
    // No clipping is needed because a value from LoadInt fits 32 bits. The shifts round towards
    // minus infinity: a 16-bit -1 becomes -1 again in 8 bits and is stored as 127, where the
    // rounding in Store would give 128.
    int32_t s = static_cast<int32_t>(v);
    switch (type) {
    case NKSAMPLE_U8: p[0] = static_cast<uint8_t>((s >> 24) + 128); break;
    case NKSAMPLE_I16: {
        int16_t t = static_cast<int16_t>(s >> 16);
        memcpy(p, &t, 2);
        break;
    }
    case NKSAMPLE_I24:
        p[0] = static_cast<uint8_t>(s >> 8);
        p[1] = static_cast<uint8_t>(s >> 16);
        p[2] = static_cast<uint8_t>(s >> 24);
        break;
    case NKSAMPLE_I32: memcpy(p, &s, 4); break;
    }
}

// Converts samples single samples (frames times channels) from type S to type D with a gain. The
// special paths are tried in order and the general loop at the end takes what is left. Source and
// destination may be apart or start at the same address; for widening types the in-place case must
// fall through to a loop that walks backwards.
template <int32_t D, int32_t S>
void NKCALL CopyConvert(void* destination, const void* source, int32_t samples, float gain)
{
    if (samples <= 0)
        return;
    const int32_t db = NkAudio_GetSampleBytes(D), sb = NkAudio_GetSampleBytes(S);
    uint8_t* d = static_cast<uint8_t*>(destination);
    const uint8_t* s = static_cast<const uint8_t*>(source);
    if (D == S && gain == 1.0f) {
        // An unchanged copy keeps the bits as they are, NaN included, and memmove allows
        // overlapping buffers.
        memmove(d, s, static_cast<size_t>(samples) * db);
        return;
    }
    if (D == NKSAMPLE_F32 && S == NKSAMPLE_F32) {
        // In place or apart, four samples a step when the processor has them.
        float* df = static_cast<float*>(destination);
        const float* sf = static_cast<const float*>(source);
        int32_t i = 0;
        const size_t bytes = static_cast<size_t>(samples) * 4;
        // With a partial overlap, a four-sample load could read values from before a write that
        // the scalar loop would already see, so such buffers go one sample at a time.
        if ((df == sf || Apart(df, bytes, sf, bytes)) && Vectors()) {
            const __m128 g = _mm_set1_ps(gain);
            for (; i + 4 <= samples; i += 4)
                _mm_storeu_ps(df + i, _mm_mul_ps(_mm_loadu_ps(sf + i), g));
        }
        for (; i < samples; ++i)
            df[i] = sf[i] * gain;
        return;
    }
    // The buffers must be apart: floats are twice as wide as the source samples, so a forward walk
    // in place would overwrite samples not yet read. In place, the backward loop at the end does
    // the work.
    if (D == NKSAMPLE_F32 && S == NKSAMPLE_I16 &&
        (d >= s + static_cast<size_t>(samples) * sb || d + static_cast<size_t>(samples) * db <= s)) {
        // The common media format, four samples a step; the same products as the general path.
        float* df = static_cast<float*>(destination);
        const int16_t* si = static_cast<const int16_t*>(source);
        const float k = gain * (1.0f / 32768.0f);
        int32_t i = 0;
        const __m128 kk = _mm_set1_ps(k);
        for (; i + 8 <= samples; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(si + i));
            // Unpacking a register with itself puts each sample into both halves of a 32-bit lane;
            // the arithmetic shift leaves it sign-extended. 0xFFFE becomes 0xFFFEFFFE, then -2.
            const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
            const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
            _mm_storeu_ps(df + i, _mm_mul_ps(_mm_cvtepi32_ps(lo), kk));
            _mm_storeu_ps(df + i + 4, _mm_mul_ps(_mm_cvtepi32_ps(hi), kk));
        }
        for (; i < samples; ++i)
            df[i] = static_cast<float>(si[i]) * k;
        return;
    }
    if (D == NKSAMPLE_I16 && S == NKSAMPLE_F32 && gain == 1.0f &&
        (d >= s + static_cast<size_t>(samples) * sb || d + static_cast<size_t>(samples) * db <= s)) {
        // The render format, eight samples a step: scaled exactly, clipped, rounded half up as Store.
        const float* sf = static_cast<const float*>(source);
        int16_t* di = static_cast<int16_t*>(destination);
        const __m128 scale = _mm_set1_ps(32768.0f), hi = _mm_set1_ps(32767.0f), lo = _mm_set1_ps(-32768.0f);
        const __m128 half = _mm_set1_ps(0.5f);
        auto round = [&](__m128 v) {
            v = _mm_mul_ps(v, scale);
            // Must precede the clip: _mm_min_ps returns its second operand for NaN, which would
            // turn NaN into 32767.
            v = _mm_and_ps(v, _mm_cmpord_ps(v, v));   // NaN to 0
            // The clip comes before the half is added, so the largest sum is 32767.5, which
            // truncates to 32767 and fits 16 bits.
            v = _mm_add_ps(_mm_max_ps(_mm_min_ps(v, hi), lo), half);
            __m128i t = _mm_cvttps_epi32(v);
            // Truncation rounds negatives up: one less where it did.
            return _mm_add_epi32(t, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(t), v)));
        };
        int32_t i = 0;
        for (; i + 8 <= samples; i += 8)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(di + i),
                             _mm_packs_epi32(round(_mm_loadu_ps(sf + i)), round(_mm_loadu_ps(sf + i + 4))));
        // Up to seven samples are left. The gain is known to be 1 on this path, so it is not
        // applied.
        for (; i < samples; ++i)
            Store(D, d + i * db, static_cast<double>(sf[i]));
        return;
    }
    const bool apart = d >= s + static_cast<size_t>(samples) * sb || d + static_cast<size_t>(samples) * db <= s;
    if ((D == NKSAMPLE_I24 || D == NKSAMPLE_I32) && S == NKSAMPLE_F32 && apart && Vectors()) {
        // Float to the wider integer formats, four samples a step, scaled and rounded in double
        // precision as Store does.
        const float* sf = static_cast<const float*>(source);
        const double scale = D == NKSAMPLE_I24 ? 8388608.0 : 2147483648.0;
        // Sample times gain, then times scale, both in double: the same order of products as Load
        // and Store in the tail loop, so a sample does not depend on which loop handled it.
        const __m128d k = _mm_set1_pd(static_cast<double>(gain)), sc = _mm_set1_pd(scale);
        // The upper limit is one below the scale: 8388607 for 24 bits, 2147483647 for 32.
        const __m128d lo = _mm_set1_pd(-scale), hi = _mm_set1_pd(scale - 1.0);
        int32_t i = 0;
        for (; i + 4 <= samples; i += 4) {
            const __m128 v = _mm_loadu_ps(sf + i);
            const __m128i a = SaturatePair(_mm_mul_pd(_mm_mul_pd(_mm_cvtps_pd(v), k), sc), lo, hi);
            // _mm_cvtps_pd widens just the low two floats, so the upper two are moved down first.
            const __m128i b = SaturatePair(_mm_mul_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(v, v)), k), sc), lo, hi);
            int32_t w[4];
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm_unpacklo_epi64(a, b));
            for (int n = 0; n < 4; ++n) {
                // Samples are written one by one because 24-bit output is packed in three bytes; a
                // wider store at the end would run past the buffer.
                uint8_t* o = d + static_cast<size_t>(i + n) * db;
                if (D == NKSAMPLE_I24) {
                    o[0] = static_cast<uint8_t>(w[n]);
                    o[1] = static_cast<uint8_t>(w[n] >> 8);
                    o[2] = static_cast<uint8_t>(w[n] >> 16);
                } else {
                    memcpy(o, &w[n], 4);
                }
            }
        }
        for (; i < samples; ++i)
            Store(D, d + i * db, static_cast<double>(Load(S, s + i * sb)) * gain);
        return;
    }
    if (D == NKSAMPLE_F32 && S == NKSAMPLE_I24 && apart && Vectors()) {
        // 24-bit media, four samples a step: the samples gathered into whole numbers, then the
        // general path's products.
        float* df = static_cast<float*>(destination);
        // A 24-bit whole number fits a float's precision and the unit is a power of two, so this
        // product is exact; rounding comes with the gain.
        const __m128 unit = _mm_set1_ps(1.0f / 8388608.0f);
        const __m128d k = _mm_set1_pd(static_cast<double>(gain));
        int32_t i = 0;
        for (; i + 4 <= samples; i += 4) {
            int32_t w[4];
            for (int n = 0; n < 4; ++n) {
                // Reads exactly three bytes per sample, so the last one does not touch memory
                // behind the source.
                const uint8_t* p = s + static_cast<size_t>(i + n) * 3;
                w[n] = static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 8) | (static_cast<uint32_t>(p[1]) << 16) |
                                            (static_cast<uint32_t>(p[2]) << 24)) >> 8;
            }
            const __m128 v = _mm_mul_ps(_mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w))), unit);
            // The gain is applied in double and the result narrowed once, as the tail loop does
            // through Store.
            const __m128 lo = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(v), k));
            const __m128 hi = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(v, v)), k));
            _mm_storeu_ps(df + i, _mm_movelh_ps(lo, hi));
        }
        for (; i < samples; ++i)
            Store(D, d + i * db, static_cast<double>(Load(S, s + i * sb)) * gain);
        return;
    }
    // At unit gain integer types skip floating point: widening is exact and narrowing drops the
    // low bits. With another gain the general loop below rounds and clips instead.
    if (IsInt(D) && IsInt(S) && gain == 1.0f) {
        // Narrowing or same width walks forwards; widening in place walks backwards.
        if (db > sb) {
            // For 100 samples from 16 to 24 bits in place, the last one is read at bytes 198 to
            // 199 and written at 297 to 299, beyond all samples still to be read.
            for (int32_t i = samples - 1; i >= 0; --i)
                StoreInt(D, d + i * db, LoadInt(S, s + i * sb));
        } else {
            for (int32_t i = 0; i < samples; ++i)
                StoreInt(D, d + i * db, LoadInt(S, s + i * sb));
        }
        return;
    }
    // The same rule of direction: from 16-bit to float in place, sample 5 is written to bytes 20
    // to 23 while the unread samples 0 to 4 lie in bytes 0 to 9. With equal or narrower output, a
    // forward walk never writes ahead of its reads.
    if (db > sb) {
        for (int32_t i = samples - 1; i >= 0; --i)
            Store(D, d + i * db, static_cast<double>(Load(S, s + i * sb)) * gain);
    } else {
        for (int32_t i = 0; i < samples; ++i)
            Store(D, d + i * db, static_cast<double>(Load(S, s + i * sb)) * gain);
    }
}

// The second step of the lookup: NkAudio_GetCopyFunction2 has fixed the destination type, this
// picks the source type. Null for an unknown source.
template <int32_t D>
PFNNKAUDIOCOPY CopyFrom(int32_t s)
{
    switch (s) {
    case NKSAMPLE_U8: return &CopyConvert<D, NKSAMPLE_U8>;
    case NKSAMPLE_I16: return &CopyConvert<D, NKSAMPLE_I16>;
    case NKSAMPLE_I24: return &CopyConvert<D, NKSAMPLE_I24>;
    case NKSAMPLE_I32: return &CopyConvert<D, NKSAMPLE_I32>;
    case NKSAMPLE_F32: return &CopyConvert<D, NKSAMPLE_F32>;
    case NKSAMPLE_F64: return &CopyConvert<D, NKSAMPLE_F64>;
    }
    return nullptr;
}

// A described buffer: its sample type, channel count and frame size; ok when usable.
struct tLAYOUT {
    int32_t type;
    int32_t channels;
    int32_t sampleBytes;
    int32_t frameBytes;
    bool ok;
};

tLAYOUT LayoutOf(const WAVEFORMATEX* f)
{
    tLAYOUT l = {};
    if (!f)
        return l;
    l.type = NkAudio_GetSampleType(f);
    l.channels = f->nChannels;
    l.sampleBytes = NkAudio_GetSampleBytes(l.type);
    l.frameBytes = l.sampleBytes * l.channels;
    // The block size must be exactly sample bytes times channels, as the offsets in At assume:
    // 24-bit stereo needs 6, and frames padded to 8 are refused.
    l.ok = l.type != NKSAMPLE_NONE && l.channels > 0 && f->nBlockAlign == l.frameBytes;
    return l;
}

bool SameKind(const tLAYOUT& a, const WAVEFORMATEX* fa, const tLAYOUT& b, const WAVEFORMATEX* fb)
{
    // The ok flags come first: a null format leaves ok false, so fa and fb are read only when they
    // are not null. Channel counts may differ; rates may not, as nothing here resamples.
    return a.ok && b.ok && a.type == b.type && fa->nSamplesPerSec == fb->nSamplesPerSec;
}

inline uint8_t* At(void* base, const tLAYOUT& l, int32_t frame, int32_t channel)
{
    // The frame offset is computed as size_t so that it does not overflow 32 bits in a 64-bit
    // build.
    return static_cast<uint8_t*>(base) + static_cast<size_t>(frame) * l.frameBytes + channel * l.sampleBytes;
}

inline const uint8_t* At(const void* base, const tLAYOUT& l, int32_t frame, int32_t channel)
{
    return static_cast<const uint8_t*>(base) + static_cast<size_t>(frame) * l.frameBytes + channel * l.sampleBytes;
}

// The most bytes of a frame the channel operations take (eight channels of doubles).
constexpr int32_t kMaxFrameBytes = 64;

// One sample of B bytes: a copy of fixed size, which the compiler turns into plain moves.
template <int B> inline void Move(void* d, const void* s)
{
    memcpy(d, s, B);
}
// The same where source and destination may be one sample.
template <int B> inline void MoveOverlapping(void* d, const void* s)
{
    // The detour matters because memcpy must not be given overlapping ranges, not even the same
    // address twice.
    uint8_t t[B];
    memcpy(t, s, B);
    memcpy(d, t, B);
}

// Carries a number as a type, so that a generic lambda can take it back with decltype(k)::value
// and use it as a template argument.
template <int N> using tINT = std::integral_constant<int, N>;
template <int32_t N> using tTYPE = std::integral_constant<int32_t, N>;

// Runs f with the sample size as a constant, so that each loop is compiled for its size.
template <class F> void ForSampleBytes(int32_t bytes, F&& f)
{
    // The cases are the nonzero sizes NkAudio_GetSampleBytes returns; with another size f is not
    // called at all.
    switch (bytes) {
    case 1: f(tINT<1>()); break;
    case 2: f(tINT<2>()); break;
    case 3: f(tINT<3>()); break;
    case 4: f(tINT<4>()); break;
    case 8: f(tINT<8>()); break;
    }
}

// The counterpart for code that must interpret samples, such as averaging, where the size alone
// cannot tell I32 from F32.
template <class F> void ForSampleType(int32_t type, F&& f)
{
    switch (type) {
    case NKSAMPLE_U8: f(tTYPE<NKSAMPLE_U8>()); break;
    case NKSAMPLE_I16: f(tTYPE<NKSAMPLE_I16>()); break;
    case NKSAMPLE_I24: f(tTYPE<NKSAMPLE_I24>()); break;
    case NKSAMPLE_I32: f(tTYPE<NKSAMPLE_I32>()); break;
    case NKSAMPLE_F32: f(tTYPE<NKSAMPLE_F32>()); break;
    case NKSAMPLE_F64: f(tTYPE<NKSAMPLE_F64>()); break;
    }
}

template <int B> void ReverseInPlace(void* base, int32_t ch, int32_t frames)
{
    uint8_t* p = static_cast<uint8_t*>(base);
    const size_t fb = static_cast<size_t>(ch) * B;
    // Swaps whole frames from both ends and keeps the channel order inside each. With 5 frames, 0
    // and 4 then 1 and 3 change places and 2 stays; with fewer than two the loop does not run.
    for (int32_t i = 0, j = frames - 1; i < j; ++i, --j) {
        uint8_t* a = p + i * fb;
        uint8_t* b = p + j * fb;
        for (int32_t c = 0; c < ch; ++c) {
            uint8_t t[B];
            Move<B>(t, a + c * B);
            Move<B>(a + c * B, b + c * B);
            Move<B>(b + c * B, t);
        }
    }
}

// frames frames of the source in reverse order into the destination (apart).
template <int B> void ReverseInto(void* dest, const void* source, int32_t ch, int32_t frames)
{
    uint8_t* d = static_cast<uint8_t*>(dest);
    const uint8_t* s = static_cast<const uint8_t*>(source);
    const size_t fb = static_cast<size_t>(ch) * B;
    for (int32_t i = 0; i < frames; ++i)
        for (int32_t c = 0; c < ch; ++c)
            Move<B>(d + i * fb + c * B, s + (frames - 1 - i) * fb + c * B);
}

// The average of a stereo float source in double precision, as the sample path computes it, onto
// one or two channels; the frames done (a multiple of two).
int32_t AverageStereoF32(float* d, int32_t dch, const float* s, int32_t frames)
{
    const __m128d half = _mm_set1_pd(0.5);
    int32_t i = 0;
    for (; i + 2 <= frames; i += 2) {
        const __m128 v = _mm_loadu_ps(s + 2 * i);                 // l0 r0 l1 r1
        const __m128d lo = _mm_cvtps_pd(v);                        // l0 r0
        const __m128d hi = _mm_cvtps_pd(_mm_movehl_ps(v, v));      // l1 r1
        // Unpacking pairs l0 l1 and r0 r1, so one addition gives both frames' sums.
        const __m128d sum = _mm_add_pd(_mm_unpacklo_pd(lo, hi), _mm_unpackhi_pd(lo, hi));
        const __m128 a = _mm_cvtpd_ps(_mm_mul_pd(sum, half));      // a0 a1 . .
        // The store matches the output: mono writes two floats and no more, stereo writes a0 a0 a1
        // a1. Both frames were loaded before, so output over the same frames is allowed.
        if (dch == 1)
            _mm_storel_pi(reinterpret_cast<__m64*>(d + i), a);
        else
            _mm_storeu_ps(d + 2 * i, _mm_unpacklo_ps(a, a));
    }
    return i;
}

// The same for 16-bit samples: the rounded half of the sum, as the sample path rounds it.
int32_t AverageStereoI16(int16_t* d, int32_t dch, const int16_t* s, int32_t frames)
{
    const __m128i one = _mm_set1_epi32(1);
    int32_t i = 0;
    for (; i + 4 <= frames; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * i));
        // Each 32-bit lane holds one frame, left in the low half. Shifting up and down again
        // sign-extends the left sample; the right one needs just the shift down.
        const __m128i l = _mm_srai_epi32(_mm_slli_epi32(v, 16), 16), r = _mm_srai_epi32(v, 16);
        // The 32-bit sum cannot overflow, and adding 1 before the halving rounds halves up as
        // Saturate does: 3 and 4 give 4, -3 and -4 give -3.
        const __m128i a = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(l, r), one), 1);
        if (dch == 1) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d + i), _mm_packs_epi32(a, a));
        } else {
            // Puts the average into both halves of the lane; the mask keeps the sign bits of a
            // negative left value out of the right one.
            const __m128i both = _mm_or_si128(_mm_and_si128(a, _mm_set1_epi32(0xFFFF)), _mm_slli_epi32(a, 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), both);
        }
    }
    return i;
}

// One channel of a mono or stereo source onto both channels of a stereo destination (apart), for
// the sizes of the engine's formats; the frames done.
int32_t SpreadToStereo(void* dest, const void* source, int32_t bytes, int32_t sch, int32_t channel, int32_t frames)
{
    int32_t i = 0;
    // Only the size counts: the samples are moved, not calculated with, so 32-bit integers pass
    // through the float registers unchanged. A combination without a branch here returns 0 and
    // leaves all frames to the caller's loop.
    if (bytes == 4 && sch == 1) {
        float* d = static_cast<float*>(dest);
        const float* s = static_cast<const float*>(source);
        for (; i + 4 <= frames; i += 4) {
            const __m128 v = _mm_loadu_ps(s + i);
            _mm_storeu_ps(d + 2 * i, _mm_unpacklo_ps(v, v));
            _mm_storeu_ps(d + 2 * i + 4, _mm_unpackhi_ps(v, v));
        }
    } else if (bytes == 4 && sch == 2) {
        float* d = static_cast<float*>(dest);
        const float* s = static_cast<const float*>(source);
        for (; i + 2 <= frames; i += 2) {
            const __m128 v = _mm_loadu_ps(s + 2 * i);
            // Channel 0 gives l0 l0 l1 l1, channel 1 gives r0 r0 r1 r1.
            _mm_storeu_ps(d + 2 * i, channel == 0 ? _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 0, 0))
                                                  : _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 1, 1)));
        }
    } else if (bytes == 2 && sch == 1) {
        int16_t* d = static_cast<int16_t*>(dest);
        const int16_t* s = static_cast<const int16_t*>(source);
        for (; i + 8 <= frames; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), _mm_unpacklo_epi16(v, v));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i + 8), _mm_unpackhi_epi16(v, v));
        }
    }
    return i;
}

} // namespace

int32_t NKCALL NkAudio_GetSampleType(const WAVEFORMATEX* f)
{
    if (!f)
        return NKSAMPLE_NONE;
    WORD tag = f->wFormatTag;
    // 22 is the size of the extension behind WAVEFORMATEX; SubFormat may be read only if that much
    // is there. Otherwise the tag stays extensible and the result is NKSAMPLE_NONE.
    if (tag == WAVE_FORMAT_EXTENSIBLE && f->cbSize >= 22) {
        const WAVEFORMATEXTENSIBLE* x = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(f);
        if (IsEqualGUID(x->SubFormat, kSubPcm))
            tag = WAVE_FORMAT_PCM;
        else if (IsEqualGUID(x->SubFormat, kSubFloat))
            tag = WAVE_FORMAT_IEEE_FLOAT;
    }
    if (tag == WAVE_FORMAT_PCM) {
        // The type follows from the container size alone. Other depths, such as 12 bits, give
        // NKSAMPLE_NONE, which LayoutOf turns into a refusal.
        switch (f->wBitsPerSample) {
        case 8: return NKSAMPLE_U8;
        case 16: return NKSAMPLE_I16;
        case 24: return NKSAMPLE_I24;
        case 32: return NKSAMPLE_I32;
        }
    } else if (tag == WAVE_FORMAT_IEEE_FLOAT) {
        if (f->wBitsPerSample == 32)
            return NKSAMPLE_F32;
        if (f->wBitsPerSample == 64)
            return NKSAMPLE_F64;
    }
    return NKSAMPLE_NONE;
}

int32_t NKCALL NkAudio_GetSampleBytes(int32_t type)
{
    // Indexed by the NKSAMPLE_ values, so its order must follow their numbering; entry 0 is for no
    // type.
    static const int32_t bytes[] = {0, 1, 2, 3, 4, 4, 8};
    return type >= 0 && type <= NKSAMPLE_F64 ? bytes[type] : 0;
}

// Null when either type is unknown. Callers that passed both formats through LayoutOf need no
// check, since ok excludes NKSAMPLE_NONE.
PFNNKAUDIOCOPY NKCALL NkAudio_GetCopyFunction2(int32_t d, int32_t s)
{
    switch (d) {
    case NKSAMPLE_U8: return CopyFrom<NKSAMPLE_U8>(s);
    case NKSAMPLE_I16: return CopyFrom<NKSAMPLE_I16>(s);
    case NKSAMPLE_I24: return CopyFrom<NKSAMPLE_I24>(s);
    case NKSAMPLE_I32: return CopyFrom<NKSAMPLE_I32>(s);
    case NKSAMPLE_F32: return CopyFrom<NKSAMPLE_F32>(s);
    case NKSAMPLE_F64: return CopyFrom<NKSAMPLE_F64>(s);
    }
    return nullptr;
}

void NKCALL NkAudio_Silence(const WAVEFORMATEX* format, void* buffer, int32_t frames)
{
    tLAYOUT l = LayoutOf(format);
    if (!l.ok || !buffer || frames <= 0)
        return;
    // Unsigned 8-bit samples rest at 0x80; for the other types, floats included, zero bytes are
    // silence.
    memset(buffer, l.type == NKSAMPLE_U8 ? 0x80 : 0, static_cast<size_t>(frames) * l.frameBytes);
}

void NKCALL NkAudio_MixFloat(float* d, const float* s, int32_t samples, float gain)
{
    if (!d || !s || samples <= 0)
        return;
    int32_t i = 0;
    // Mixing a buffer into itself is not apart and takes the scalar loop.
    if (Vectors() && Apart(d, static_cast<size_t>(samples) * 4, s, static_cast<size_t>(samples) * 4)) {
        const __m128 g = _mm_set1_ps(gain);
        for (; i + 8 <= samples; i += 8) {
            _mm_storeu_ps(d + i, _mm_add_ps(_mm_loadu_ps(d + i), _mm_mul_ps(_mm_loadu_ps(s + i), g)));
            _mm_storeu_ps(d + i + 4, _mm_add_ps(_mm_loadu_ps(d + i + 4), _mm_mul_ps(_mm_loadu_ps(s + i + 4), g)));
        }
    }
    for (; i < samples; ++i)
        d[i] += s[i] * gain;
}

// The formats must agree in channels but may differ in sample type when the buffers are apart.
// Sample rates are not compared.
HRESULT NKCALL NkAudio_Reverse(const WAVEFORMATEX* df, void* d, const WAVEFORMATEX* sf, const void* s, int32_t frames,
                               float gain)
{
    tLAYOUT dl = LayoutOf(df), sl = LayoutOf(sf);
    if (!dl.ok || !sl.ok || dl.channels != sl.channels || !d || !s)
        return E_INVALIDARG;
    if (frames <= 0)
        return S_OK;
    PFNNKAUDIOCOPY copy = NkAudio_GetCopyFunction2(dl.type, sl.type);
    const int32_t ch = dl.channels;
    if (d == s) {
        // In place the type must stay the same, because frames of another size could not trade
        // places.
        if (dl.type != sl.type || dl.frameBytes > kMaxFrameBytes)
            return E_INVALIDARG;
        ForSampleBytes(dl.sampleBytes, [&](auto b) { ReverseInPlace<decltype(b)::value>(d, ch, frames); });
        // The gain is a second pass over the reversed samples; the copy function counts samples,
        // hence frames times channels.
        if (gain != 1.0f)
            copy(d, d, frames * ch, gain);
        return S_OK;
    }
    if (dl.type == NKSAMPLE_F32 && sl.type == NKSAMPLE_F32) {
        float* o = static_cast<float*>(d);
        const float* in = static_cast<const float*>(s);
        int32_t i = 0;
        if (ch == 2 && Vectors() && Apart(d, static_cast<size_t>(frames) * 8, s, static_cast<size_t>(frames) * 8)) {
            // Two frames a step: the later frame of the source pair comes first.
            const __m128 g = _mm_set1_ps(gain);
            for (; i + 2 <= frames; i += 2) {
                // With 6 frames the first step loads frames 4 and 5, and the shuffle swaps the
                // halves to store 5, 4. An odd count leaves source frame 0 for the scalar loop.
                const __m128 v = _mm_loadu_ps(in + 2 * static_cast<size_t>(frames - 2 - i));
                _mm_storeu_ps(o + 2 * static_cast<size_t>(i), _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)), g));
            }
        }
        for (; i < frames; ++i) {
            const float* f = in + static_cast<size_t>(frames - 1 - i) * ch;
            for (int32_t c = 0; c < ch; ++c)
                o[static_cast<size_t>(i) * ch + c] = f[c] * gain;
        }
        return S_OK;
    }
    // Other types: the source's frames reversed in pieces on the stack, each converted at once.
    uint8_t piece[4096];
    // 16-bit stereo gives 4096 / 4 = 1024 frames a piece. A frame larger than the piece would give
    // 0 and a loop that never advances, so it is refused below.
    const int32_t step = static_cast<int32_t>(sizeof(piece)) / sl.frameBytes;
    if (step < 1)
        return E_INVALIDARG;
    for (int32_t done = 0; done < frames; done += step) {
        const int32_t n = frames - done < step ? frames - done : step;
        // Pieces are taken from the end of the source: 2500 frames in steps of 1024 start at
        // frames 1476, 452 and 0, the last with 452 frames.
        const uint8_t* from = At(s, sl, frames - done - n, 0);
        ForSampleBytes(sl.sampleBytes, [&](auto b) { ReverseInto<decltype(b)::value>(piece, from, ch, n); });
        // The copy reads from the stack piece, so source and destination of the conversion do not
        // overlap.
        copy(At(d, dl, done, 0), piece, n * ch, gain);
    }
    return S_OK;
}

HRESULT NKCALL NkAudio_CopyChannelToChannel(const WAVEFORMATEX* f, void* b, int32_t frames, int32_t from, int32_t to)
{
    tLAYOUT l = LayoutOf(f);
    if (!l.ok || !b || from < 0 || to < 0 || from >= l.channels || to >= l.channels)
        return E_INVALIDARG;
    if (frames <= 0 || from == to)
        return S_OK;
    int32_t i = 0;
    if (l.sampleBytes == 4 && l.channels == 2 && Vectors()) {
        float* p = static_cast<float*>(b);
        for (; i + 2 <= frames; i += 2) {
            // With two channels, from is the only other channel, so writing it to both leaves it
            // unchanged.
            const __m128 v = _mm_loadu_ps(p + 2 * i);
            _mm_storeu_ps(p + 2 * i, from == 0 ? _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 0, 0))
                                               : _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 1, 1)));
        }
    }
    ForSampleBytes(l.sampleBytes, [&](auto k) {
        constexpr int B = decltype(k)::value;
        uint8_t* p = static_cast<uint8_t*>(b);
        // from and to differ here, so the two samples never overlap and the plain Move is enough.
        for (; i < frames; ++i)
            Move<B>(p + static_cast<size_t>(i) * l.frameBytes + to * B, p + static_cast<size_t>(i) * l.frameBytes + from * B);
    });
    return S_OK;
}

HRESULT NKCALL NkAudio_MuteChannel(const WAVEFORMATEX* f, void* b, int32_t frames, int32_t channel)
{
    tLAYOUT l = LayoutOf(f);
    if (!l.ok || !b || channel < 0 || channel >= l.channels)
        return E_INVALIDARG;
    int32_t i = 0;
    if (l.sampleBytes == 4 && l.channels == 2 && Vectors()) {
        float* p = static_cast<float*>(b);
        // The mask clears the muted channel and keeps the other. Silence is zero bits for both
        // 4-byte types, so this holds for I32 as well as F32.
        const __m128 keep = channel == 0 ? _mm_castsi128_ps(_mm_setr_epi32(0, -1, 0, -1))
                                         : _mm_castsi128_ps(_mm_setr_epi32(-1, 0, -1, 0));
        for (; i + 2 <= frames; i += 2)
            _mm_storeu_ps(p + 2 * i, _mm_and_ps(_mm_loadu_ps(p + 2 * i), keep));
    }
    const uint8_t quiet = l.type == NKSAMPLE_U8 ? 0x80 : 0;
    // Starts at the channel's first sample and then advances by whole frames.
    uint8_t* p = static_cast<uint8_t*>(b) + channel * l.sampleBytes;
    ForSampleBytes(l.sampleBytes, [&](auto k) {
        constexpr int B = decltype(k)::value;
        uint8_t zero[B];
        memset(zero, quiet, B);
        for (; i < frames; ++i)
            Move<B>(p + static_cast<size_t>(i) * l.frameBytes, zero);
    });
    return S_OK;
}

HRESULT NKCALL NkAudio_MonoChannel(const WAVEFORMATEX* f, void* b, int32_t frames)
{
    // With one format and one buffer on both sides, each channel is replaced by the average of
    // them all.
    return NkAudio_ChannelChangeAvg(f, b, f, b, frames);
}

HRESULT NKCALL NkAudio_SwapStereoChannels(const WAVEFORMATEX* f, void* b, int32_t frames)
{
    return NkAudio_CopySwapStereoChannels(f, b, b, frames);
}

HRESULT NKCALL NkAudio_CopyChannelToAll(const WAVEFORMATEX* f, void* d, const void* s, int32_t frames, int32_t channel)
{
    return NkAudio_CopyChannelToMultiMono(f, d, f, s, frames, channel);
}

HRESULT NKCALL NkAudio_CopySwapStereoChannels(const WAVEFORMATEX* f, void* d, const void* s, int32_t frames)
{
    tLAYOUT l = LayoutOf(f);
    if (!l.ok || !d || !s || l.channels != 2)
        return E_INVALIDARG;
    if (frames <= 0)
        return S_OK;
    int32_t i = 0;
    const size_t bytes = static_cast<size_t>(frames) * l.frameBytes;
    // In place or apart: a partial overlap goes sample by sample, as the buffers lie.
    if (Vectors() && (d == s || Apart(d, bytes, s, bytes))) {
        if (l.sampleBytes == 4) {
            float* o = static_cast<float*>(d);
            const float* in = static_cast<const float*>(s);
            for (; i + 2 <= frames; i += 2) {
                const __m128 v = _mm_loadu_ps(in + 2 * i);
                // l0 r0 l1 r1 becomes r0 l0 r1 l1.
                _mm_storeu_ps(o + 2 * i, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
            }
        } else if (l.sampleBytes == 2) {
            int16_t* o = static_cast<int16_t*>(d);
            const int16_t* in = static_cast<const int16_t*>(s);
            for (; i + 4 <= frames; i += 4) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
                // Two shuffles are needed because each 16-bit shuffle reorders just one half of
                // the register.
                const __m128i w = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * i), w);
            }
        }
    }
    ForSampleBytes(l.sampleBytes, [&](auto k) {
        constexpr int B = decltype(k)::value;
        for (; i < frames; ++i) {
            // Holds the left sample, which the next move overwrites when the swap is in place.
            uint8_t t[B];
            Move<B>(t, At(s, l, i, 0));
            Move<B>(At(d, l, i, 0), At(s, l, i, 1));
            Move<B>(At(d, l, i, 1), t);
        }
    });
    return S_OK;
}

HRESULT NKCALL NkAudio_ExtractChannel(const WAVEFORMATEX* df, void* d, const WAVEFORMATEX* sf, const void* s,
                                      int32_t frames, int32_t channel)
{
    tLAYOUT dl = LayoutOf(df), sl = LayoutOf(sf);
    if (!SameKind(dl, df, sl, sf) || dl.channels != 1 || channel < 0 || channel >= sl.channels || !d || !s)
        return E_INVALIDARG;
    if (frames <= 0)
        return S_OK;
    int32_t i = 0;
    // The destination is never wider than the source: walking forwards is safe in place, and a
    // step that reads its source before it writes is safe when the destination starts no later.
    const bool vectors = Vectors() && sl.channels == 2 &&
                         (d <= s || Apart(d, static_cast<size_t>(frames) * dl.frameBytes, s,
                                          static_cast<size_t>(frames) * sl.frameBytes));
    if (vectors && sl.sampleBytes == 4) {
        float* o = static_cast<float*>(d);
        const float* in = static_cast<const float*>(s);
        for (; i + 4 <= frames; i += 4) {
            // Two registers hold four frames; the shuffle takes the even lanes for channel 0 or
            // the odd ones for channel 1, in order.
            const __m128 a = _mm_loadu_ps(in + 2 * i), b = _mm_loadu_ps(in + 2 * i + 4);
            _mm_storeu_ps(o + i, channel == 0 ? _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))
                                              : _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
        }
    } else if (vectors && sl.sampleBytes == 2) {
        int16_t* o = static_cast<int16_t*>(d);
        const int16_t* in = static_cast<const int16_t*>(s);
        for (; i + 8 <= frames; i += 8) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i + 8));
            if (channel == 0) {
                // Moves the left samples to the upper half, where the right ones already are, so
                // that one arithmetic shift below sign-extends either channel. The pack then
                // narrows values that fit and does not saturate.
                a = _mm_slli_epi32(a, 16);
                b = _mm_slli_epi32(b, 16);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i),
                             _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16)));
        }
    }
    ForSampleBytes(sl.sampleBytes, [&](auto k) {
        constexpr int B = decltype(k)::value;
        for (; i < frames; ++i)
            MoveOverlapping<B>(At(d, dl, i, 0), At(s, sl, i, channel));
    });
    return S_OK;
}

HRESULT NKCALL NkAudio_ChannelChangeAvg(const WAVEFORMATEX* df, void* d, const WAVEFORMATEX* sf, const void* s,
                                        int32_t frames)
{
    tLAYOUT dl = LayoutOf(df), sl = LayoutOf(sf);
    if (!SameKind(dl, df, sl, sf) || !d || !s)
        return E_INVALIDARG;
    if (frames <= 0)
        return S_OK;
    // From mono to stereo in place, the output frames are wider than the input, so the walk must
    // start at the last frame.
    const bool backwards = dl.frameBytes > sl.frameBytes;
    int32_t done = 0;
    // A stereo source and at most two output channels mean the output frame is not wider, so
    // whenever these loops run, backwards is false and the scalar loop carries on forwards from
    // done.
    const bool vectors = Vectors() && sl.channels == 2 && dl.channels <= 2 &&
                         (d <= s || Apart(d, static_cast<size_t>(frames) * dl.frameBytes, s,
                                          static_cast<size_t>(frames) * sl.frameBytes));
    if (vectors && sl.type == NKSAMPLE_F32)
        done = AverageStereoF32(static_cast<float*>(d), dl.channels, static_cast<const float*>(s), frames);
    else if (vectors && sl.type == NKSAMPLE_I16)
        done = AverageStereoI16(static_cast<int16_t*>(d), dl.channels, static_cast<const int16_t*>(s), frames);
    ForSampleType(sl.type, [&](auto k) {
        constexpr int32_t T = decltype(k)::value;
        for (int32_t n = done; n < frames; ++n) {
            const int32_t i = backwards ? frames - 1 - (n - done) : n;
            // The sum over a frame is complete before its first output is stored, so the output
            // may lie on the same frame. Samples 0.5 and 1.0 store 0.75 in each output channel.
            double sum = 0;
            for (int32_t c = 0; c < sl.channels; ++c)
                sum += Load(T, At(s, sl, i, c));
            const double v = sum / sl.channels;
            for (int32_t c = 0; c < dl.channels; ++c)
                Store(T, At(d, dl, i, c), v);
        }
    });
    return S_OK;
}

HRESULT NKCALL NkAudio_CopyChannelToMultiMono(const WAVEFORMATEX* df, void* d, const WAVEFORMATEX* sf, const void* s,
                                              int32_t frames, int32_t channel)
{
    tLAYOUT dl = LayoutOf(df), sl = LayoutOf(sf);
    if (!SameKind(dl, df, sl, sf) || channel < 0 || channel >= sl.channels || !d || !s)
        return E_INVALIDARG;
    if (frames <= 0)
        return S_OK;
    int32_t i = 0;
    const bool apart =
        Apart(d, static_cast<size_t>(frames) * dl.frameBytes, s, static_cast<size_t>(frames) * sl.frameBytes);
    if (apart && Vectors() && dl.channels == 2)
        i = SpreadToStereo(d, s, sl.sampleBytes, sl.channels, channel, frames);
    // Widening in place walks backwards, so that no source frame is written before it is read.
    const bool backwards = !apart && dl.frameBytes > sl.frameBytes;
    ForSampleBytes(sl.sampleBytes, [&](auto k) {
        constexpr int B = decltype(k)::value;
        for (int32_t n = i; n < frames; ++n) {
            const int32_t f = backwards ? frames - 1 - (n - i) : n;
            // A copy of the chosen sample, taken before the writes: in place, filling the frame's
            // channels would overwrite it.
            uint8_t v[B];
            Move<B>(v, At(s, sl, f, channel));
            uint8_t* o = At(d, dl, f, 0);
            for (int32_t c = 0; c < dl.channels; ++c)
                Move<B>(o + c * B, v);
        }
    });
    return S_OK;
}
