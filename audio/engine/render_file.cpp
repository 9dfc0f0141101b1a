// Offline render: the mixer engine renders the range to a float file in the calling thread; the
// samples are then written in the wanted format under a temporary name, which becomes the file's
// name only when everything was written.
#include "audio/engine/render_file.h"

#include <emmintrin.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "audio/engine/track_render.h"
#include "audio/io/audio_reader.h"
#include "framework/helpers.h"
#include "nkengine.h"
#include "project.h"
#include "track.h"

namespace {

class CFile {
public:
    explicit CFile(HANDLE h) : m_h(h) {}
    ~CFile()
    {
        if (m_h != INVALID_HANDLE_VALUE)
            CloseHandle(m_h);
    }
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    HANDLE Get() const { return m_h; }
    bool Ok() const { return m_h != INVALID_HANDLE_VALUE; }
    void Close()
    {
        if (m_h != INVALID_HANDLE_VALUE)
            CloseHandle(m_h);
        m_h = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE m_h;
};

bool ReadAll(HANDLE h, void* to, DWORD bytes)
{
    DWORD got = 0;
    return ReadFile(h, to, bytes, &got, nullptr) && got == bytes;
}

bool WriteAll(HANDLE h, const void* from, DWORD bytes)
{
    DWORD put = 0;
    return WriteFile(h, from, bytes, &put, nullptr) && put == bytes;
}

void Put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The data chunk of a RIFF/WAVE file: its offset and size.
bool FindData(HANDLE h, uint64_t* offset, uint64_t* size)
{
    uint8_t head[12];
    if (SetFilePointer(h, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER || !ReadAll(h, head, 12) ||
        memcmp(head, "RIFF", 4) != 0 || memcmp(head + 8, "WAVE", 4) != 0)
        return false;
    uint64_t at = 12;
    LARGE_INTEGER total;
    if (!GetFileSizeEx(h, &total))
        return false;
    while (at + 8 <= static_cast<uint64_t>(total.QuadPart)) {
        uint8_t c[8];
        if (!ReadAll(h, c, 8))
            return false;
        const uint32_t n = c[4] | (c[5] << 8) | (c[6] << 16) | (static_cast<uint32_t>(c[7]) << 24);
        if (memcmp(c, "data", 4) == 0) {
            *offset = at + 8;
            const uint64_t left = static_cast<uint64_t>(total.QuadPart) - *offset;
            *size = n < left ? n : left;
            return true;
        }
        at += 8 + n + (n & 1);
        LARGE_INTEGER to;
        to.QuadPart = static_cast<LONGLONG>(at);
        if (!SetFilePointerEx(h, to, nullptr, FILE_BEGIN))
            return false;
    }
    return false;
}

void WaveHeader(uint8_t h[44], uint16_t channels, uint32_t rate, uint16_t bits, uint32_t dataBytes)
{
    const uint16_t align = static_cast<uint16_t>(channels * (bits / 8));
    memcpy(h, "RIFF", 4);
    Put32(h + 4, 36 + dataBytes);
    memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 16);
    Put16(h + 20, bits == 32 ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM);
    Put16(h + 22, channels);
    Put32(h + 24, rate);
    Put32(h + 28, rate * align);
    Put16(h + 32, align);
    Put16(h + 34, bits);
    memcpy(h + 36, "data", 4);
    Put32(h + 40, dataBytes);
}

// Float samples to integers of the width: scaled by 2^(bits-1), rounded to nearest, clipped.
void Quantise(const float* in, uint8_t* out, size_t n, uint16_t bits)
{
    if (bits == 16) {
        size_t i = 0;
        const __m128 scale = _mm_set1_ps(32768.0f), hi = _mm_set1_ps(32767.0f), lo = _mm_set1_ps(-32768.0f);
        for (; i + 8 <= n; i += 8) {
            const __m128 a = _mm_max_ps(_mm_min_ps(_mm_mul_ps(_mm_loadu_ps(in + i), scale), hi), lo);
            const __m128 b = _mm_max_ps(_mm_min_ps(_mm_mul_ps(_mm_loadu_ps(in + i + 4), scale), hi), lo);
            // The processor's rounding (to nearest, as nearbyintf below).
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i),
                             _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b)));
        }
        for (; i < n; ++i) {
            float v = nearbyintf(in[i] * 32768.0f);
            v = v > 32767.0f ? 32767.0f : v < -32768.0f ? -32768.0f : v;
            const int16_t s = static_cast<int16_t>(v);
            memcpy(out + 2 * i, &s, 2);
        }
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        double v = nearbyint(static_cast<double>(in[i]) * 8388608.0);
        v = v > 8388607.0 ? 8388607.0 : v < -8388608.0 ? -8388608.0 : v;
        const int32_t s = static_cast<int32_t>(v);
        out[3 * i] = static_cast<uint8_t>(s);
        out[3 * i + 1] = static_cast<uint8_t>(s >> 8);
        out[3 * i + 2] = static_cast<uint8_t>(s >> 16);
    }
}

NKRESULT Convert(const std::wstring& from, const std::wstring& to, const tAUDIORENDERREQUEST* q)
{
    CFile in(CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in.Ok())
        return NK_E_FAIL;
    uint64_t offset = 0, size = 0;
    if (!FindData(in.Get(), &offset, &size))
        return NK_E_FAIL;
    const uint64_t samples = size / 4;
    const uint64_t outBytes = samples * (q->wBits / 8);
    if (outBytes > 0xFFFFFFF0ull - 36)
        return NK_E_INVALIDARG;
    CFile out(CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!out.Ok())
        return NK_E_FAIL;
    uint8_t header[44];
    WaveHeader(header, q->nChannels, q->nRate, q->wBits, static_cast<uint32_t>(outBytes));
    if (!WriteAll(out.Get(), header, 44))
        return NK_E_FAIL;
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(in.Get(), at, nullptr, FILE_BEGIN))
        return NK_E_FAIL;
    constexpr size_t kChunk = 1 << 18;
    std::vector<float> f(kChunk);
    std::vector<uint8_t> o(kChunk * 3);
    for (uint64_t done = 0; done < samples;) {
        const size_t n = static_cast<size_t>(samples - done < kChunk ? samples - done : kChunk);
        if (!ReadAll(in.Get(), f.data(), static_cast<DWORD>(n * 4)))
            return NK_E_FAIL;
        Quantise(f.data(), o.data(), n, q->wBits);
        if (!WriteAll(out.Get(), o.data(), static_cast<DWORD>(n * (q->wBits / 8))))
            return NK_E_FAIL;
        done += n;
    }
    return NK_S_OK;
}

uint32_t TakeStatus(tPROJECT* p)
{
    uint32_t status = 0;
    for (int32_t i = 0; p->pTracks && i < p->pTracks->nCount; ++i) {
        tTRACK* t = static_cast<tTRACK**>(p->pTracks->pItems)[i];
        if (t && t->nType == TRACKTYPE_AUDIO && (TrackRender_TakeStatus(t) & TRACKRENDER_READFAILED))
            status |= AUDIORENDER_READFAILED;
    }
    return status;
}

} // namespace

int64_t AudioRender_GetProjectEnd(tPROJECT* p)
{
    int64_t end = 0;
    for (int32_t i = 0; p && p->pTracks && i < p->pTracks->nCount; ++i) {
        const tTRACK* t = static_cast<tTRACK**>(p->pTracks->pItems)[i];
        if (t && t->nType == TRACKTYPE_AUDIO && t->nEnd > end)
            end = t->nEnd;
    }
    return end;
}

NKRESULT AudioRender_ToWave(tPROJECT* p, const tAUDIORENDERREQUEST* q, uint32_t* status)
{
    if (status)
        *status = 0;
    if (!p || !q || !q->pszFile || !*q->pszFile || q->nRate < 8000 || q->nRate > 384000 ||
        (q->nChannels != 2 && q->nChannels != 6) || (q->wBits != 16 && q->wBits != 24 && q->wBits != 32) ||
        q->tStart < 0)
        return NK_E_INVALIDARG;
    const int64_t length = q->tLength >= 0 ? q->tLength : AudioRender_GetProjectEnd(p) - q->tStart;
    const int64_t frames = length > 0 ? Time_ToSampleCount(length, q->nRate) : 0;
    INKMixer* mixer = nullptr;
    if (FAILED(Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer))) || !mixer)
        return NK_E_UNEXPECTED;
    const std::wstring target = q->pszFile;
    const std::wstring floats = target + L".float.tmp";
    const std::wstring partial = target + L".tmp";
    TakeStatus(p);
    const int32_t damaged = AudioReader_GetDamagedReads();
    tNKRENDERREQUEST r = {Time_ToSampleCount(q->tStart, q->nRate), frames, q->nRate, q->nChannels,
                          q->nBlockFrames > 0 ? q->nBlockFrames : 2048, q->wBits == 32 ? partial.c_str() : floats.c_str()};
    const HRESULT hr = mixer->Render(&r);
    mixer->Release();
    NKRESULT result = SUCCEEDED(hr) ? NK_S_OK : static_cast<NKRESULT>(hr);
    if (NK_SUCCEEDED(result) && q->wBits != 32) {
        result = Convert(floats, partial, q);
        DeleteFileW(floats.c_str());
    }
    if (NK_SUCCEEDED(result) && !MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
        result = NK_E_FAIL;
    if (NK_FAILED(result)) {
        DeleteFileW(floats.c_str());
        DeleteFileW(partial.c_str());
        return result;
    }
    uint32_t s = TakeStatus(p);
    if (AudioReader_GetDamagedReads() != damaged)
        s |= AUDIORENDER_READFAILED;
    if (status)
        *status = s;
    return s ? NK_S_FALSE : NK_S_OK;
}
