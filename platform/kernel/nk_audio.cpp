// Sample conversions, silence, mixing, reversal and channel operations on interleaved buffers.
#include "nkaudio.h"

#include <emmintrin.h>
#include <math.h>
#include <string.h>

#include <vector>

namespace {

const GUID kSubPcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const GUID kSubFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

inline float Load(int32_t type, const uint8_t* p)
{
    switch (type) {
    case NKSAMPLE_U8: return (static_cast<int>(p[0]) - 128) * (1.0f / 128.0f);
    case NKSAMPLE_I16: {
        int16_t v;
        memcpy(&v, p, 2);
        return v * (1.0f / 32768.0f);
    }
    case NKSAMPLE_I24: {
        int32_t v = static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 8) | (static_cast<uint32_t>(p[1]) << 16) |
                                         (static_cast<uint32_t>(p[2]) << 24));
        return static_cast<float>(v >> 8) * (1.0f / 8388608.0f);
    }
    case NKSAMPLE_I32: {
        int32_t v;
        memcpy(&v, p, 4);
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
    return 0.0f;
}

// Rounds and saturates a scaled value into [lo, hi]; NaN becomes 0.
inline int64_t Saturate(double v, double lo, double hi)
{
    if (!(v == v))
        return 0;
    if (v <= lo)
        return static_cast<int64_t>(lo);
    if (v >= hi)
        return static_cast<int64_t>(hi);
    return static_cast<int64_t>(floor(v + 0.5));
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
    return type >= NKSAMPLE_U8 && type <= NKSAMPLE_I32;
}

// Stores a 32-bit-scaled integer in a narrower integer type: truncation of the low bits.
inline void StoreInt(int32_t type, uint8_t* p, int64_t v)
{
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

template <int32_t D, int32_t S>
void NKCALL CopyConvert(void* destination, const void* source, int32_t samples, float gain)
{
    if (samples <= 0)
        return;
    const int32_t db = NkAudio_GetSampleBytes(D), sb = NkAudio_GetSampleBytes(S);
    uint8_t* d = static_cast<uint8_t*>(destination);
    const uint8_t* s = static_cast<const uint8_t*>(source);
    if (D == S && gain == 1.0f) {
        memmove(d, s, static_cast<size_t>(samples) * db);
        return;
    }
    if (D == NKSAMPLE_F32 && S == NKSAMPLE_F32) {
        float* df = static_cast<float*>(destination);
        const float* sf = static_cast<const float*>(source);
        for (int32_t i = 0; i < samples; ++i)
            df[i] = sf[i] * gain;
        return;
    }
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
            v = _mm_and_ps(v, _mm_cmpord_ps(v, v));   // NaN to 0
            v = _mm_add_ps(_mm_max_ps(_mm_min_ps(v, hi), lo), half);
            __m128i t = _mm_cvttps_epi32(v);
            // Truncation rounds negatives up: one less where it did.
            return _mm_add_epi32(t, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(t), v)));
        };
        int32_t i = 0;
        for (; i + 8 <= samples; i += 8)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(di + i),
                             _mm_packs_epi32(round(_mm_loadu_ps(sf + i)), round(_mm_loadu_ps(sf + i + 4))));
        for (; i < samples; ++i)
            Store(D, d + i * db, static_cast<double>(sf[i]));
        return;
    }
    if (IsInt(D) && IsInt(S) && gain == 1.0f) {
        // Narrowing or same width walks forwards; widening in place walks backwards.
        if (db > sb) {
            for (int32_t i = samples - 1; i >= 0; --i)
                StoreInt(D, d + i * db, LoadInt(S, s + i * sb));
        } else {
            for (int32_t i = 0; i < samples; ++i)
                StoreInt(D, d + i * db, LoadInt(S, s + i * sb));
        }
        return;
    }
    if (db > sb) {
        for (int32_t i = samples - 1; i >= 0; --i)
            Store(D, d + i * db, static_cast<double>(Load(S, s + i * sb)) * gain);
    } else {
        for (int32_t i = 0; i < samples; ++i)
            Store(D, d + i * db, static_cast<double>(Load(S, s + i * sb)) * gain);
    }
}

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
    l.ok = l.type != NKSAMPLE_NONE && l.channels > 0 && f->nBlockAlign == l.frameBytes;
    return l;
}

bool SameKind(const tLAYOUT& a, const WAVEFORMATEX* fa, const tLAYOUT& b, const WAVEFORMATEX* fb)
{
    return a.ok && b.ok && a.type == b.type && fa->nSamplesPerSec == fb->nSamplesPerSec;
}

inline uint8_t* At(void* base, const tLAYOUT& l, int32_t frame, int32_t channel)
{
    return static_cast<uint8_t*>(base) + static_cast<size_t>(frame) * l.frameBytes + channel * l.sampleBytes;
}

inline const uint8_t* At(const void* base, const tLAYOUT& l, int32_t frame, int32_t channel)
{
    return static_cast<const uint8_t*>(base) + static_cast<size_t>(frame) * l.frameBytes + channel * l.sampleBytes;
}

// The average of a frame's channels, in the type's own units.
double FrameAverage(const tLAYOUT& l, const void* base, int32_t frame)
{
    double sum = 0;
    for (int32_t c = 0; c < l.channels; ++c)
        sum += Load(l.type, At(base, l, frame, c));
    return sum / l.channels;
}

} // namespace

int32_t NKCALL NkAudio_GetSampleType(const WAVEFORMATEX* f)
{
    if (!f)
        return NKSAMPLE_NONE;
    WORD tag = f->wFormatTag;
    if (tag == WAVE_FORMAT_EXTENSIBLE && f->cbSize >= 22) {
        const WAVEFORMATEXTENSIBLE* x = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(f);
        if (IsEqualGUID(x->SubFormat, kSubPcm))
            tag = WAVE_FORMAT_PCM;
        else if (IsEqualGUID(x->SubFormat, kSubFloat))
            tag = WAVE_FORMAT_IEEE_FLOAT;
    }
    if (tag == WAVE_FORMAT_PCM) {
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
    static const int32_t bytes[] = {0, 1, 2, 3, 4, 4, 8};
    return type >= 0 && type <= NKSAMPLE_F64 ? bytes[type] : 0;
}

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
    memset(buffer, l.type == NKSAMPLE_U8 ? 0x80 : 0, static_cast<size_t>(frames) * l.frameBytes);
}

void NKCALL NkAudio_MixFloat(float* d, const float* s, int32_t samples, float gain)
{
    if (!d || !s)
        return;
    for (int32_t i = 0; i < samples; ++i)
        d[i] += s[i] * gain;
}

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
        if (dl.type != sl.type)
            return E_INVALIDARG;
        uint8_t swap[64];
        if (dl.frameBytes > static_cast<int32_t>(sizeof(swap)))
            return E_INVALIDARG;
        for (int32_t i = 0, j = frames - 1; i < j; ++i, --j) {
            memcpy(swap, At(d, dl, i, 0), dl.frameBytes);
            memcpy(At(d, dl, i, 0), At(d, dl, j, 0), dl.frameBytes);
            memcpy(At(d, dl, j, 0), swap, dl.frameBytes);
        }
        if (gain != 1.0f)
            copy(d, d, frames * ch, gain);
        return S_OK;
    }
    if (dl.type == NKSAMPLE_F32 && sl.type == NKSAMPLE_F32) {
        float* o = static_cast<float*>(d);
        const float* in = static_cast<const float*>(s);
        for (int32_t i = 0; i < frames; ++i) {
            const float* f = in + static_cast<size_t>(frames - 1 - i) * ch;
            for (int32_t c = 0; c < ch; ++c)
                o[static_cast<size_t>(i) * ch + c] = f[c] * gain;
        }
        return S_OK;
    }
    for (int32_t i = 0; i < frames; ++i)
        copy(At(d, dl, i, 0), At(s, sl, frames - 1 - i, 0), ch, gain);
    return S_OK;
}

HRESULT NKCALL NkAudio_CopyChannelToChannel(const WAVEFORMATEX* f, void* b, int32_t frames, int32_t from, int32_t to)
{
    tLAYOUT l = LayoutOf(f);
    if (!l.ok || !b || from < 0 || to < 0 || from >= l.channels || to >= l.channels)
        return E_INVALIDARG;
    for (int32_t i = 0; i < frames; ++i)
        memcpy(At(b, l, i, to), At(b, l, i, from), l.sampleBytes);
    return S_OK;
}

HRESULT NKCALL NkAudio_MuteChannel(const WAVEFORMATEX* f, void* b, int32_t frames, int32_t channel)
{
    tLAYOUT l = LayoutOf(f);
    if (!l.ok || !b || channel < 0 || channel >= l.channels)
        return E_INVALIDARG;
    for (int32_t i = 0; i < frames; ++i)
        memset(At(b, l, i, channel), l.type == NKSAMPLE_U8 ? 0x80 : 0, l.sampleBytes);
    return S_OK;
}

HRESULT NKCALL NkAudio_MonoChannel(const WAVEFORMATEX* f, void* b, int32_t frames)
{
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
    uint8_t t[8];
    for (int32_t i = 0; i < frames; ++i) {
        memcpy(t, At(s, l, i, 0), l.sampleBytes);
        memmove(At(d, l, i, 0), At(s, l, i, 1), l.sampleBytes);
        memcpy(At(d, l, i, 1), t, l.sampleBytes);
    }
    return S_OK;
}

HRESULT NKCALL NkAudio_ExtractChannel(const WAVEFORMATEX* df, void* d, const WAVEFORMATEX* sf, const void* s,
                                      int32_t frames, int32_t channel)
{
    tLAYOUT dl = LayoutOf(df), sl = LayoutOf(sf);
    if (!SameKind(dl, df, sl, sf) || dl.channels != 1 || channel < 0 || channel >= sl.channels || !d || !s)
        return E_INVALIDARG;
    // The destination is never wider than the source, so walking forwards is safe in place.
    for (int32_t i = 0; i < frames; ++i)
        memmove(At(d, dl, i, 0), At(s, sl, i, channel), dl.sampleBytes);
    return S_OK;
}

HRESULT NKCALL NkAudio_ChannelChangeAvg(const WAVEFORMATEX* df, void* d, const WAVEFORMATEX* sf, const void* s,
                                        int32_t frames)
{
    tLAYOUT dl = LayoutOf(df), sl = LayoutOf(sf);
    if (!SameKind(dl, df, sl, sf) || !d || !s)
        return E_INVALIDARG;
    const bool backwards = dl.frameBytes > sl.frameBytes;
    for (int32_t k = 0; k < frames; ++k) {
        int32_t i = backwards ? frames - 1 - k : k;
        double v = FrameAverage(sl, s, i);
        for (int32_t c = 0; c < dl.channels; ++c)
            Store(dl.type, At(d, dl, i, c), v);
    }
    return S_OK;
}

HRESULT NKCALL NkAudio_CopyChannelToMultiMono(const WAVEFORMATEX* df, void* d, const WAVEFORMATEX* sf, const void* s,
                                              int32_t frames, int32_t channel)
{
    tLAYOUT dl = LayoutOf(df), sl = LayoutOf(sf);
    if (!SameKind(dl, df, sl, sf) || channel < 0 || channel >= sl.channels || !d || !s)
        return E_INVALIDARG;
    const bool backwards = dl.frameBytes > sl.frameBytes;
    uint8_t v[8];
    for (int32_t k = 0; k < frames; ++k) {
        int32_t i = backwards ? frames - 1 - k : k;
        memcpy(v, At(s, sl, i, channel), sl.sampleBytes);
        for (int32_t c = 0; c < dl.channels; ++c)
            memcpy(At(d, dl, i, c), v, dl.sampleBytes);
    }
    return S_OK;
}
