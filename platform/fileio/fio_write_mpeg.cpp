// MPEG-1 system streams for Video CDs: the frames scaled to 352x240 (29.97 a second) or 352x288
// (25 a second, chosen by the source's rate), 1,150 kbit/s video, 224 kbit/s Layer II audio at
// 44.1 kHz stereo, 2,324-byte packs.
#include "platform/fileio/fio_write_base.h"
#include "platform/fileio/fio_mpeg.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "nksync.h"

namespace fio {

namespace {

// Turns a video source and an optional sound source into one MPEG-1 file. Write checks both
// sources, then for each picture has Frame fill a slot with planes, adds the sound of that
// picture's duration, and hands the slot to a second thread. That thread encodes picture and
// sound, feeds them to the multiplexer and writes the finished packs through Emit. Encoders,
// multiplexer and output file have no lock of their own: they belong to the coding thread until it
// is joined, and only then does Write flush them and commit. If no thread can be started, the same
// steps run in turn on the caller's thread.
class CMpegWriter final : public CWriterBase {
public:
    // Runs after a Write that committed as well, so Abandon has to leave such a file be.
    ~CMpegWriter() override { m_out.Abandon(); }
    HRESULT STDMETHODCALLTYPE Write(IRenderProgress* progress) override;

private:
    bool TakesVideo() const override { return true; }
    // Runs on the render's thread while the coding thread may be inside Encode on the same
    // encoder, so ToPlanes must not touch anything that Encode changes.
    HRESULT Frame(int64_t index, const mpeg::CVideoEncoder& video, int32_t width, int32_t height,
                  mpeg::tPLANES* planes, std::vector<uint8_t>* bgr);
    HRESULT Emit(std::vector<uint8_t>& bytes);

    CFileOut m_out;
};

// Empties the buffer even when the write fails, so the caller can hand the same vector to the next
// Drain. An empty buffer succeeds without touching the file.
HRESULT CMpegWriter::Emit(std::vector<uint8_t>& bytes)
{
    HRESULT hr = bytes.empty() ? S_OK : m_out.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    bytes.clear();
    return hr;
}

// One source frame as the encoder's planes: straight from its rows when it has the output's size,
// else scaled to 24-bit rows first (bgr).
HRESULT CMpegWriter::Frame(int64_t index, const mpeg::CVideoEncoder& video, int32_t width, int32_t height,
                           mpeg::tPLANES* planes, std::vector<uint8_t>* bgr)
{
    void* pixels = nullptr;
    const BITMAPINFOHEADER* format = nullptr;
    const void* timing = nullptr;
    int64_t got = 0;
    // The format comes with each frame and is checked each time, so size and depth may change from
    // one frame to the next.
    HRESULT hr = m_video->GetFrame(index, &pixels, nullptr, &format, &timing, &got, 0, nullptr);
    if (FAILED(hr))
        return hr;
    const size_t bytes = static_cast<size_t>(width) * height * 3;
    // A success code other than S_OK also lands here. A black picture is coded instead of none,
    // which keeps the picture count and the sound in step.
    if (hr != S_OK || !pixels || !format) {
        bgr->assign(bytes, 0);   // nothing shows: black
        video.ToPlanes(bgr->data(), width * 3, 3, planes);
        return S_OK;
    }
    const int32_t sw = format->biWidth, sh = format->biHeight < 0 ? -format->biHeight : format->biHeight;
    const int32_t bits = format->biBitCount;
    // From here on the frame is held, so each way out has to release it.
    if (sw <= 0 || sh <= 0 || (bits != 24 && bits != 32) || format->biCompression != BI_RGB) {
        m_video->ReleaseFrame(pixels);
        return E_INVALIDARG;
    }
    // DIB rows are padded to four bytes: 350 pixels of 24 bits are 1,050 bytes, so a row takes
    // 1,052.
    const uint32_t row = ((sw * bits + 31) / 32) * 4;
    const int32_t px = bits / 8;
    const uint8_t* src = static_cast<const uint8_t*>(pixels);
    if (sw == width && sh == height) {
        // Bottom-up rows are read from the last one back.
        const bool topDown = format->biHeight < 0;
        const uint8_t* top = topDown ? src : src + static_cast<size_t>(sh - 1) * row;
        // For a bottom-up frame the start is the last row in memory and the stride is negative, so
        // the encoder still walks from the top of the picture down.
        video.ToPlanes(top, topDown ? static_cast<int32_t>(row) : -static_cast<int32_t>(row), px, planes);
        m_video->ReleaseFrame(pixels);
        return S_OK;
    }
    // Old content needs no clearing, because the loop below overwrites each row in full.
    if (bgr->size() != bytes)
        bgr->assign(bytes, 0);
    for (int32_t y = 0; y < height; ++y) {
        // Pixel centres mapped onto the source, nearest row and column.
        const int32_t sy = std::min(sh - 1, static_cast<int32_t>((y + 0.5) * sh / height));
        const uint8_t* s = src + static_cast<size_t>(format->biHeight < 0 ? sy : sh - 1 - sy) * row;
        uint8_t* d = bgr->data() + static_cast<size_t>(y) * width * 3;
        if (sw == width && bits == 24) {
            memcpy(d, s, static_cast<size_t>(width) * 3);
        } else if (sw == width) {
            Row32To24(s, d, width);
        } else {
            for (int32_t x = 0; x < width; ++x) {
                const int32_t sx = std::min(sw - 1, static_cast<int32_t>((x + 0.5) * sw / width));
                // Three bytes are copied whatever the source depth; the fourth byte of a 32-bit
                // pixel is dropped.
                memcpy(d + 3 * x, s + px * sx, 3);
            }
        }
    }
    m_video->ReleaseFrame(pixels);
    video.ToPlanes(bgr->data(), width * 3, 3, planes);
    return S_OK;
}

// A frame on its way from the render to the coding thread: its planes and the sound that plays
// during it (interleaved stereo).
struct tSLOT {
    mpeg::tPLANES planes;
    std::vector<int16_t> pcm;
};

HRESULT CMpegWriter::Write(IRenderProgress* progress)
{
    // SetFileName and a video stream must come first; the audio stream is optional.
    if (!m_path[0] || !m_video)
        return E_UNEXPECTED;
    int64_t frames = 0;
    double rate = 0;
    HRESULT hr = m_video->GetFrameCount(&frames);
    if (SUCCEEDED(hr))
        hr = m_video->GetFrameRate(&rate);
    if (FAILED(hr))
        return hr;
    if (frames < 0 || frames > 0x7FFFFFFF)
        return E_INVALIDARG;
    WAVEFORMATEXTENSIBLE wfx = {};
    int64_t samples = 0;
    if (m_audio) {
        hr = ReadAudioFormat(&wfx);
        if (SUCCEEDED(hr))
            hr = m_audio->GetSampleCount(&samples);
        if (FAILED(hr))
            return hr;
        // Nothing is resampled here, so the sound must already be 16-bit PCM at 44.1 kHz, mono or
        // stereo.
        if (wfx.Format.wFormatTag != WAVE_FORMAT_PCM || wfx.Format.wBitsPerSample != 16 ||
            wfx.Format.nSamplesPerSec != 44100 || wfx.Format.nChannels > 2)
            return E_INVALIDARG;
    }
    const bool pal = fabs(rate - 25.0) < 0.01;
    mpeg::tVIDEOSETTINGS vs;
    vs.ntsc = !pal;
    vs.height = pal ? 288 : 240;
    const double fps = pal ? 25.0 : 30000.0 / 1001.0;
    mpeg::tMUXSETTINGS ms;
    ms.frameRate = fps;
    mpeg::CVideoEncoder video(vs);
    mpeg::CAudioEncoder audio{mpeg::tAUDIOSETTINGS()};
    mpeg::CSystemMuxer mux(ms);
    if (progress)
        progress->Begin(frames);
    hr = m_out.Create(m_path);
    std::vector<uint8_t> bgr, picture, packs;
    std::vector<std::vector<uint8_t>> audioFrames;
    std::vector<int16_t> in;
    const uint32_t channels = m_audio ? wfx.Format.nChannels : 2;

    // The coding of a frame and its sound, and the packs that are due then.
    auto code = [&](tSLOT& s) {
        video.Encode(&s.planes, &picture);
        mux.AddPicture(std::move(picture));
        // A moved-from vector has no promised content; clearing it gives the next Encode a known
        // empty one.
        picture.clear();
        if (!s.pcm.empty()) {
            audioFrames.clear();
            audio.Encode(s.pcm.data(), static_cast<int32_t>(s.pcm.size() / 2), &audioFrames);
            for (std::vector<uint8_t>& f : audioFrames)
                mux.AddAudioFrame(std::move(f));
        }
        mux.Drain(false, &packs);
        return Emit(packs);
    };
    // Frames are made on this thread and coded on another, a few of them ahead, so that the
    // render's work and the encoder's overlap.
    constexpr int64_t kSlots = 4;
    tSLOT slots[kSlots];
    CSrwLock lock;
    CSrwCondition changed;
    // Running totals, changed only under the lock; their difference is the number of filled slots.
    // With made 6 and coded 3, slots 3, 0 and 1 are waiting and slot 2 is the next to fill.
    int64_t made = 0, coded = 0;
    bool ended = false, stop = false;
    HRESULT codeHr = S_OK;
    std::thread coder;
    if (SUCCEEDED(hr)) {
        try {
            coder = std::thread([&] {
                std::unique_lock<CSrwLock> hold(lock);
                for (;;) {
                    changed.wait(hold, [&] { return stop || ended || coded < made; });
                    // After ended, the slots still waiting are coded before the loop leaves; stop
                    // drops them.
                    if (stop || coded == made)
                        break;
                    tSLOT& s = slots[coded % kSlots];
                    // Coding runs unlocked so that other slots can be filled meanwhile. This slot
                    // stays reserved because coded only rises afterwards.
                    hold.unlock();
                    HRESULT r;
                    try {
                        r = code(s);
                    } catch (const std::bad_alloc&) {
                        r = E_OUTOFMEMORY;   // the write stops as any failed one
                    }
                    hold.lock();
                    ++coded;
                    if (FAILED(r)) {
                        codeHr = r;
                        stop = true;
                    }
                    changed.notify_all();
                }
            });
        } catch (...) {
            // No thread: each frame is coded as it is made.
        }
    }
    // Kept as a value, since joinable turns false once the thread is joined below.
    const bool threaded = coder.joinable();
    // Whatever leaves this function, the coding thread is stopped and joined first.
    struct tJOINER {
        std::thread& thread;
        CSrwLock& lock;
        CSrwCondition& changed;
        bool& stop;
        // Covers exceptions such as a failed allocation in the loop: destroying a joinable
        // std::thread ends the process. Being declared after the slots, lock and counters, it runs
        // before they go. After the normal join it does nothing.
        ~tJOINER()
        {
            if (!thread.joinable())
                return;
            {
                std::lock_guard<CSrwLock> hold(lock);
                stop = true;
                changed.notify_all();
            }
            thread.join();
        }
    } joiner{coder, lock, changed, stop};
    int64_t sampleAt = 0;
    for (int64_t i = 0; SUCCEEDED(hr) && i < frames; ++i) {
        tSLOT* s = &slots[0];
        if (threaded) {
            std::unique_lock<CSrwLock> hold(lock);
            changed.wait(hold, [&] { return stop || made - coded < kSlots; });
            // Inside this loop only the coding thread can have set stop, so codeHr holds the
            // failure.
            if (stop) {
                hr = codeHr;
                break;
            }
            s = &slots[made % kSlots];
        }
        hr = Frame(i, video, vs.width, vs.height, &s->planes, &bgr);
        if (FAILED(hr))
            break;
        // The audio that plays during this picture (silence without an audio source).
        const int64_t end = static_cast<int64_t>((i + 1) * 44100.0 / fps + 0.5);
        const int32_t n = static_cast<int32_t>(end - sampleAt);
        s->pcm.clear();
        if (n > 0) {
            // Zeros first, so whatever the source doesn't cover stays silent. With 2,000 source
            // samples, the second picture takes 529 and keeps 943 silent ones.
            s->pcm.assign(static_cast<size_t>(n) * 2, 0);
            if (m_audio && sampleAt < samples) {
                const int32_t take = static_cast<int32_t>(std::min<int64_t>(n, samples - sampleAt));
                in.resize(static_cast<size_t>(take) * channels);
                hr = ReadAudio(sampleAt, reinterpret_cast<uint8_t*>(in.data()), take, 2 * channels);
                for (int32_t k = 0; k < take; ++k) {
                    s->pcm[2 * k] = in[k * channels];
                    // For mono, channels - 1 is 0, so both sides get the same sample.
                    s->pcm[2 * k + 1] = in[k * channels + channels - 1];
                }
            }
            sampleAt = end;
        }
        if (threaded) {
            std::lock_guard<CSrwLock> hold(lock);
            ++made;
            changed.notify_all();
        } else {
            const HRESULT r = code(*s);
            // An earlier failure from ReadAudio is kept, not replaced by the coding result.
            if (SUCCEEDED(hr))
                hr = r;
        }
        if (SUCCEEDED(hr))
            hr = Report(progress, i + 1);
    }
    if (threaded) {
        {
            std::lock_guard<CSrwLock> hold(lock);
            // On success the thread finishes what is waiting; on failure or a requested stop, the
            // rest is dropped.
            ended = true;
            stop = stop || FAILED(hr);
            changed.notify_all();
        }
        coder.join();
        // Frames coded after the last pass of the loop can still fail, and this is where that
        // shows. The join makes reading codeHr without the lock sound.
        if (SUCCEEDED(hr))
            hr = codeHr;
    }
    if (SUCCEEDED(hr)) {
        // Both encoders may still hold output, so they are finished before the last Drain, whose
        // true flag marks the end of the stream.
        video.Finish(&picture);
        mux.AddPicture(std::move(picture));
        audioFrames.clear();
        audio.Finish(&audioFrames);
        for (std::vector<uint8_t>& f : audioFrames)
            mux.AddAudioFrame(std::move(f));
        mux.Drain(true, &packs);
        hr = Emit(packs);
    }
    if (SUCCEEDED(hr))
        hr = m_out.Commit();
    if (FAILED(hr))
        m_out.Abandon();
    return hr;
}

} // namespace

// On failure the caller's pointer is set to null.
HRESULT MpegWriter_Create(INkFileWriter** out)
{
    *out = new (std::nothrow) CMpegWriter();
    return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace fio

// ---- checking a file ----

NKAPI HRESULT NKCALL NkValidateMPEGAsVCD(const wchar_t* path)
{
    if (!path || !path[0])
        return E_INVALIDARG;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return HRESULT_FROM_WIN32(GetLastError());
    LARGE_INTEGER size = {};
    GetFileSizeEx(file, &size);
    // The first packs tell the streams; the size must be whole packs (and the end code).
    const DWORD want = static_cast<DWORD>(std::min<LONGLONG>(size.QuadPart, 600 * fio::mpeg::CSystemMuxer::kPackBytes));
    std::vector<uint8_t> data(want);
    DWORD got = 0;
    // An empty file skips the read and is turned down by the size check below.
    const BOOL read = want ? ReadFile(file, data.data(), want, &got, nullptr) : TRUE;
    CloseHandle(file);
    if (!read || got != want)
        return E_FAIL;
    const int64_t pack = fio::mpeg::CSystemMuxer::kPackBytes;
    const int64_t rest = size.QuadPart % pack;
    // With packs of 2,324 bytes, a file of 6,972 or 6,976 bytes passes, the latter being three
    // packs and a four-byte end code.
    if (size.QuadPart < pack || (rest != 0 && rest != 4))
        return S_FALSE;
    if (want < size.QuadPart)
        data.resize(static_cast<size_t>(want / pack * pack));
    fio::mpeg::tMPEGINFO info;
    fio::mpeg::Mpeg_Probe(data.data(), data.size(), &info);
    // S_FALSE means the file was read but doesn't qualify. It counts as success for SUCCEEDED, so
    // callers must compare with S_OK.
    return fio::mpeg::Mpeg_IsVcd(info) ? S_OK : S_FALSE;
}
