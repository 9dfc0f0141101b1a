// Sources made in memory for writers: frames of moving gradients and a bright disc (smooth
// enough for lossy coders to be judged by), and a tone pair a channel.
#pragma once

#include <windows.h>

#include <math.h>
#include <string.h>

#include <vector>

#include "nkfileio.h"

namespace fixtures {

constexpr double kPi = 3.14159265358979323846;

// Shared COM part of the in-memory streams. The interface is a template parameter and its
// identifier is given to the constructor, so one QueryInterface serves both video and audio.
template <class I>
class SyntheticStream : public I {
public:
    explicit SyntheticStream(const IID& own) : m_own(own) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_INkMediaStream || iid == m_own) {
            *out = this;
            this->AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is copied because no member may be read after the delete. Objects must
        // therefore come from new; they start with one reference, which belongs to their creator.
        const ULONG n = --m_refs;
        if (!n)
            delete this;
        return n;
    }
    HRESULT STDMETHODCALLTYPE GetFormatObject(IUnknown** out) override { *out = nullptr; return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Flush() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetProxyAdvice(uint32_t* advice) override { *advice = 0; return S_OK; }
    // Duration and start read as 0 whatever the stream holds; its real extent comes from
    // GetFrameCount or GetSampleCount.
    HRESULT STDMETHODCALLTYPE GetDuration(int64_t* length) override { *length = 0; return S_OK; }
    HRESULT STDMETHODCALLTYPE GetStart(int64_t* start) override { *start = 0; return S_OK; }
    HRESULT STDMETHODCALLTYPE Reserved9() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved10() override { return E_NOTIMPL; }
    // Release deletes through this base class, so the destructor has to be virtual for the derived
    // part to be destroyed.
    virtual ~SyntheticStream() = default;

private:
    IID m_own;
    ULONG m_refs = 1;
};

// The pixel of frame n at (x, y), as blue, green, red.
inline void SyntheticPixel(int64_t n, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* bgr)
{
    const double t = static_cast<double>(n);
    // Blue stays within 28 to 228 and red within 38 to 218, so neither conversion to a byte can
    // overflow. From frame to frame the blue wave moves left by 2 pixels and the red one right by
    // 3.
    bgr[0] = static_cast<uint8_t>(128 + 100 * sin((x + 2 * t) / 40.0));
    bgr[1] = static_cast<uint8_t>(y * 255 / height);
    bgr[2] = static_cast<uint8_t>(128 + 90 * cos((x + y - 3 * t) / 55.0));
    // The disc has a radius of 30 and moves right by 2 pixels a frame: at width 320 its centre is
    // at x = 80 in frame 0 and x = 100 in frame 10. It lies at mid-height and replaces the
    // gradients with a light grey.
    const double dx = x - (width / 4 + 2 * t), dy = y - height / 2;
    if (dx * dx + dy * dy < 30 * 30)
        bgr[0] = bgr[1] = bgr[2] = 235;
}

class SyntheticVideo final : public SyntheticStream<INkVideoStream> {
public:
    SyntheticVideo(int32_t width, int32_t height, double rate, int64_t frames)
        : SyntheticStream(IID_INkVideoStream), m_width(width), m_height(height), m_rate(rate), m_frames(frames)
    {
        m_header.biSize = sizeof(m_header);
        m_header.biWidth = width;
        m_header.biHeight = height;   // bottom-up
        m_header.biPlanes = 1;
        m_header.biBitCount = 24;
        m_header.biCompression = BI_RGB;
        // Stride reads m_width, already set by the initialiser list. GetFrame allocates exactly
        // this many bytes, so height must be positive: 128 by 72 gives 384 * 72 = 27648.
        m_header.biSizeImage = Stride() * height;
    }
    HRESULT STDMETHODCALLTYPE GetStreamKind(int32_t* type, int32_t* number, int32_t* reserved) override
    {
        *type = NKFIO_STREAM_VIDEO;
        if (number)
            *number = 0;
        if (reserved)
            *reserved = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reserved11() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFrameRate(double* rate) override { *rate = m_rate; return S_OK; }
    HRESULT STDMETHODCALLTYPE GetFrameCount(int64_t* count) override { *count = m_frames; return S_OK; }
    HRESULT STDMETHODCALLTYPE GetFormat(void* header, uint32_t capacity, uint32_t* size, void*, uint32_t,
                                        uint32_t* size2) override
    {
        // A buffer that is too small gets nothing written, and neither size is set.
        if (capacity < sizeof(m_header))
            return E_INVALIDARG;
        memcpy(header, &m_header, sizeof(m_header));
        if (size)
            *size = sizeof(m_header);
        if (size2)
            *size2 = 0;
        return S_OK;
    }
    // Paints a new buffer on each call, which the caller must hand back through ReleaseFrame. The
    // returned format points into this object, so it is valid only while the stream lives. The
    // index is not compared with the frame count; the picture follows from the index alone.
    HRESULT STDMETHODCALLTYPE GetFrame(int64_t index, void** pixels, void*, const BITMAPINFOHEADER** format,
                                       const void** videoFormat, int64_t* outIndex, uint32_t, void*) override
    {
        uint8_t* p = new uint8_t[m_header.biSizeImage];
        // SyntheticPixel counts y from the top while the buffer is bottom-up, so row 0 of a 72-row
        // picture lands in buffer row 71.
        for (int32_t y = 0; y < m_height; ++y)
            for (int32_t x = 0; x < m_width; ++x)
                SyntheticPixel(index, x, y, m_width, m_height, p + static_cast<size_t>(m_height - 1 - y) * Stride() + 3 * x);
        *pixels = p;
        *format = &m_header;
        if (videoFormat)
            *videoFormat = nullptr;
        if (outIndex)
            *outIndex = index;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReleaseFrame(void* pixels) override
    {
        // Must match the new[] in GetFrame, so only pointers obtained there may be passed.
        delete[] static_cast<uint8_t*>(pixels);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reserved17() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved18() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved19() override { return E_NOTIMPL; }
    // The scale is accepted but ignored; frames keep their full size and GetPreviewScale goes on
    // reporting 1.
    HRESULT STDMETHODCALLTYPE SetPreviewScale(double) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetPreviewScale(double* scale) override { *scale = 1; return S_OK; }

private:
    // Rows are rounded up to a multiple of four bytes: a width of 130 needs 390 bytes and takes
    // 392.
    uint32_t Stride() const { return ((static_cast<uint32_t>(m_width) * 24 + 31) / 32) * 4; }
    int32_t m_width, m_height;
    double m_rate;
    int64_t m_frames;
    BITMAPINFOHEADER m_header = {};
};

// Sample s of a channel: two tones each.
inline int16_t SyntheticSample(int64_t s, int32_t channel)
{
    // The rate here has to equal the one SyntheticAudio::GetFormat reports, or the tones change
    // pitch. The amplitudes add up to at most 11000 on channel 0 and 8000 on the other, well
    // inside 16 bits.
    const double t = s / 44100.0;
    return static_cast<int16_t>(channel == 0 ? 8000 * sin(2 * kPi * 440 * t) + 3000 * sin(2 * kPi * 3100 * t)
                                             : 6000 * sin(2 * kPi * 660 * t) + 2000 * sin(2 * kPi * 5200 * t));
}

class SyntheticAudio final : public SyntheticStream<INkAudioStream> {
public:
    explicit SyntheticAudio(int64_t samples) : SyntheticStream(IID_INkAudioStream), m_samples(samples) {}
    HRESULT STDMETHODCALLTYPE GetStreamKind(int32_t* type, int32_t* number, int32_t* reserved) override
    {
        *type = NKFIO_STREAM_AUDIO;
        if (number)
            *number = 0;
        if (reserved)
            *reserved = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSampleCount(int64_t* count) override { *count = m_samples; return S_OK; }
    HRESULT STDMETHODCALLTYPE GetFormat(WAVEFORMATEX* format, uint32_t capacity, uint32_t* size) override
    {
        // The format is 16-bit stereo, so a sample of both channels takes 4 bytes and a second
        // takes 176400.
        if (capacity < sizeof(WAVEFORMATEX))
            return E_INVALIDARG;
        *format = {WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
        if (size)
            *size = sizeof(WAVEFORMATEX);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reserved13() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved14() override { return E_NOTIMPL; }
    // Counts are in stereo samples, so buffer needs 4 * count bytes. Reading stops at the end of
    // the stream: with 100 samples, asking for 20 from 90 gives 10 and S_FALSE, while 20 from 80
    // gives all of them and S_OK.
    HRESULT STDMETHODCALLTYPE ReadSamples(int64_t first, void* buffer, int32_t count, int32_t* read) override
    {
        int16_t* out = static_cast<int16_t*>(buffer);
        int32_t n = 0;
        for (; n < count && first + n < m_samples; ++n) {
            out[2 * n] = SyntheticSample(first + n, 0);
            out[2 * n + 1] = SyntheticSample(first + n, 1);
        }
        if (read)
            *read = n;
        return n < count ? S_FALSE : S_OK;
    }
    // No file lies behind the stream, so the handle is null despite the success code, and the two
    // offsets are left unwritten.
    HRESULT STDMETHODCALLTYPE GetFileAccess(HANDLE* file, int64_t*, int64_t*) override
    {
        *file = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReleaseFileHandle(HANDLE) override { return S_OK; }

private:
    int64_t m_samples;
};

} // namespace fixtures
