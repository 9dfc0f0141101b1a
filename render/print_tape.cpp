// Print to tape: the options, the sounds and stills, the device connection, the print job.
#include "render/print_tape.h"

#include <math.h>
#include <string.h>
#include <wchar.h>

#include <atomic>
#include <new>
#include <vector>

#include "audio/engine/render_file.h"
#include "audio/mix/audio_mix.h"
#include "framework/helpers.h"
#include "include/jobs.h"
#include "include/prefs.h"
#include "include/track.h"
#include "include/videoformat.h"
#include "model/app_state.h"
#include "model/project.h"
#include "model/project_media.h"
#include "model/video_ctx.h"
#include "nkerror.h"
#include "nkfilewrite.h"
#include "nkvideodriver.h"
#include "preview/video_device.h"
#include "render/device_render.h"
#include "render/external_media.h"
#include "render/render.h"
#include "render/render_job.h"
#include "render/render_request.h"
#include "render/render_source_base.h"
#include "resources/command_ids.h"
#include "resources/render_res.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "timeline/window_hooks.h"
#include "transport/transport.h"
#include "video/video_engine.h"

// Prints a range of the timeline through the video output device. PrintToTape_Start runs the
// wizard and queues a preparing job; DeviceRender_QueuePrint queues the print job itself. That job
// alternates between worker and user-interface thread: RenderMix on the worker, OpenDevice on the
// user-interface thread, the frames on the worker again, then EndPrint. PrintConnection_Open,
// PushFrames and Close must run in that order and share the connection fields of tPRINTOPTIONS.
// s_Printing lets one print exist at a time, and EndPrint gives it back.
#define NK_S_NOTHINGDONE ((NKRESULT)0x4E001)
#define NK_E_NODEVICE    ((NKRESULT)0x8004E015)
#define NK_E_BADSAMPLES  ((NKRESULT)0x8004E035)

namespace {

// Whole frames in a duration. The small addend keeps a product that lands just under a whole
// number from losing a frame; it does not round up: 2 s at 30000/1001 is 59.94, so 59 frames.
int64_t Frames(double seconds, double fps)
{
    return static_cast<int64_t>(seconds * fps + 0.00001);
}

// Preferences and ranges count time in 100-ns units, so 15,000,000 is 1.5 s.
double Seconds(int64_t time)
{
    return static_cast<double>(time) * 1e-7;
}

// The inverse of Seconds, rounded to the nearest unit so that a value survives the trip through
// the preferences.
int64_t Time(double seconds)
{
    return static_cast<int64_t>(floor(seconds * 1e7 + 0.5));
}

// The sine is computed on demand from the sample position, so nothing is stored and the length is
// given as INT64_MAX.
class CToneSource final : public CAudioSourceBase {
public:
    CToneSource(const WAVEFORMATEX& format, double level, double frequency)
        : m_format(format), m_gain(AudioMix_DbToGain(level, -96.0)), m_frequency(frequency)
    {
    }
    HRESULT STDMETHODCALLTYPE GetDuration(int64_t* length) override { return NkFio_Put(length, INT64_MAX); }
    HRESULT STDMETHODCALLTYPE GetSampleCount(int64_t* count) override { return NkFio_Put(count, INT64_MAX); }
    HRESULT STDMETHODCALLTYPE ReadSamples(int64_t first, void* buffer, int32_t count, int32_t* read) override
    {
        // The count is cleared first, so a failing call reports no samples read.
        if (read)
            *read = 0;
        // The loop below writes 16-bit samples, so another width is refused; so is a format
        // without channels.
        if (m_format.wBitsPerSample != 16 || !m_format.nChannels)
            return NK_E_BADSAMPLES;
        if (!buffer || count < 0)
            return E_INVALIDARG;
        auto* out = static_cast<int16_t*>(buffer);
        const double step = 2.0 * 3.14159265358979323846 * m_frequency / m_format.nSamplesPerSec;
        for (int32_t i = 0; i < count; ++i) {
            // The phase comes from the absolute sample position and not from a running counter.
            // Blocks read one after the other therefore join without a step, and the same position
            // gives the same sample again. At 1000 Hz and 48000 samples a second, one period is 48
            // samples.
            const int16_t v = static_cast<int16_t>(m_gain * 32768.0 * sin(step * static_cast<double>(first + i)));
            // The same value goes to each channel, interleaved, so the buffer must hold count *
            // nChannels samples.
            for (uint16_t c = 0; c < m_format.nChannels; ++c)
                *out++ = v;
        }
        if (read)
            *read = count;
        return S_OK;
    }

private:
    WAVEFORMATEX Format() const override { return m_format; }

    WAVEFORMATEX m_format;
    double m_gain;
    double m_frequency;
};

// The position in this table is the preset number kept in the preferences and tested by
// PrintPattern_Draw. Reordering the names would change what a saved preset means.
const wchar_t* const kPatterns[] = {L"Color Bars", L"Gray Steps"};

} // namespace

void PrintOptions_FromPrefs(tPRINTOPTIONS* o)
{
    if (!o)
        return;
    *o = tPRINTOPTIONS{};
    // Two separate preferences become bits of one flag word; PrintOptions_ToPrefs splits them
    // again.
    o->flags = (g_Prefs.dvPrintPrintAudioTone ? PRINTF_TONE : 0u) | (g_Prefs.dvPrintAutoPrint ? PRINTF_DEVICECONTROL : 0u);
    o->patternSeconds = Seconds(g_Prefs.dvPrintPrintLeader);
    o->leaderSeconds = Seconds(g_Prefs.dvPrintPrintLeaderBlack);
    o->trailerSeconds = Seconds(g_Prefs.dvPrintPrintTrailerBlack);
    o->patternPreset = g_Prefs.dvPrintPrintPatternPreset;
    o->templateIndex = g_Prefs.dvPrintPrintTemplate;
    o->wizardFlags = g_Prefs.renderLoopOnly ? PRINTW_LOOPONLY : 0u;
    // -1 means not registered. Zero cannot serve, because the connection code takes any id of 0 or
    // more as valid.
    o->fileSoundId = o->silenceId = o->toneId = o->patternStillId = o->blackStillId = -1;
}

void PrintOptions_ToPrefs(const tPRINTOPTIONS* o)
{
    if (!o)
        return;
    g_Prefs.dvPrintPrintAudioTone = (o->flags & PRINTF_TONE) ? 1 : 0;
    g_Prefs.dvPrintAutoPrint = (o->flags & PRINTF_DEVICECONTROL) ? 1 : 0;
    g_Prefs.dvPrintPrintLeader = Time(o->patternSeconds);
    g_Prefs.dvPrintPrintLeaderBlack = Time(o->leaderSeconds);
    g_Prefs.dvPrintPrintTrailerBlack = Time(o->trailerSeconds);
    g_Prefs.dvPrintPrintPatternPreset = o->patternPreset;
    g_Prefs.renderLoopOnly = (o->wizardFlags & PRINTW_LOOPONLY) ? 1 : 0;
    // The wizard sets -1 when there is no template to offer, and index 0 is the template that
    // follows the project. Neither replaces the template remembered from an earlier print.
    if (o->templateIndex > 0)
        g_Prefs.dvPrintPrintTemplate = o->templateIndex;
}

// Returns null when memory runs out. RegisterSound accepts that null and turns it into an error,
// so the result can be passed on unchecked.
INkAudioStream* ToneSource_Create(const WAVEFORMATEX& format, double levelDb, double frequency)
{
    return new (std::nothrow) CToneSource(format, levelDb, frequency);
}

int32_t PrintPattern_GetCount()
{
    return static_cast<int32_t>(sizeof(kPatterns) / sizeof(kPatterns[0]));
}

const wchar_t* PrintPattern_GetName(int32_t preset)
{
    // Null for a number outside the table.
    return preset >= 0 && preset < PrintPattern_GetCount() ? kPatterns[preset] : nullptr;
}

void PrintPattern_Draw(void* bits, const BITMAPINFOHEADER* h, int32_t preset)
{
    if (!bits || !h || (h->biBitCount != 24 && h->biBitCount != 32) || h->biWidth <= 0)
        return;
    // Seven bars at 75% (white, yellow, cyan, green, magenta, red, blue), or eight grey steps.
    static const uint32_t kBars[7] = {0xBFBFBF, 0xBFBF00, 0x00BFBF, 0x00BF00, 0xBF00BF, 0xBF0000, 0x0000BF};
    // A negative height marks a top-down bitmap. All rows of both patterns are alike, so the row
    // order does not matter and the absolute value is enough.
    const int32_t width = h->biWidth, height = h->biHeight < 0 ? -h->biHeight : h->biHeight;
    // Rows are padded to four bytes: at 24 bits, 5 pixels need 15 bytes and the stride is 16.
    const int32_t bpp = h->biBitCount / 8, stride = ((width * h->biBitCount + 31) / 32) * 4;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = static_cast<uint8_t*>(bits) + static_cast<size_t>(stride) * y;
        for (int32_t x = 0; x < width; ++x) {
            uint32_t rgb;
            if (preset == 1) {
                // The column gives a step of 0 to 7, which is spread over 0 to 255: step 1 is 36,
                // step 3 is 109 and step 7 is full white. The integer division by width must come
                // first to give flat steps and not a ramp.
                const uint32_t v = static_cast<uint32_t>(x * 8 / width) * 255 / 7;
                rgb = v << 16 | v << 8 | v;
            } else {
                // Any preset but 1 draws the bars. With a width of 720, column 102 gives index 0
                // and column 103 gives index 1, so the index stays within the seven entries.
                rgb = kBars[x * 7 / width];
            }
            uint8_t* p = row + static_cast<size_t>(x) * bpp;
            // Bitmaps store blue first, so the low byte of the 0xRRGGBB value goes out first.
            p[0] = static_cast<uint8_t>(rgb);
            p[1] = static_cast<uint8_t>(rgb >> 8);
            p[2] = static_cast<uint8_t>(rgb >> 16);
            if (bpp == 4)
                p[3] = 0xFF;
        }
    }
}

// ---- the connection ----

namespace {

// On success the format is overwritten with the one of the file. The result is null both when the
// stream does not open and when its format cannot be read; in the second case the stream is
// released here.
INkAudioStream* OpenAudioFile(const wchar_t* path, WAVEFORMATEX* format)
{
    auto* audio = static_cast<INkAudioStream*>(MediaFile_OpenStream(path, NKFIO_STREAM_AUDIO, IID_INkAudioStream));
    uint32_t size = 0;
    if (audio && FAILED(audio->GetFormat(format, sizeof(*format), &size))) {
        audio->Release();
        audio = nullptr;
    }
    return audio;
}

// Takes over one reference of the source and releases it whether or not the registration succeeds.
// A caller that wants to keep the source must add a reference before the call.
NKRESULT RegisterSound(INkVideoDriverPrint* out, INkAudioStream* source, int32_t* id)
{
    if (!source)
        return NK_E_OUTOFMEMORY;
    const HRESULT hr = out->RegisterSound(source, id);
    source->Release();
    return hr;
}

// A still made in a buffer of the options' size and registered.
NKRESULT RegisterStill(tPRINTOPTIONS* o, int32_t preset, int32_t* id)
{
    BITMAPINFOHEADER h = {};
    h.biSize = sizeof(h);
    h.biWidth = o->width;
    h.biHeight = o->height;
    h.biPlanes = 1;
    h.biBitCount = 32;
    h.biCompression = BI_RGB;
    // Four bytes a pixel need no row padding: 720 x 480 gives 1,382,400 bytes.
    h.biSizeImage = static_cast<DWORD>(o->width) * o->height * 4;
    std::vector<uint8_t> bits;
    try {
        bits.assign(h.biSizeImage, 0);
    } catch (const std::bad_alloc&) {
        return NK_E_OUTOFMEMORY;
    }
    // A negative preset asks for the black still. The buffer is already zero, so just the fourth
    // byte of each pixel has to be set.
    if (preset >= 0)
        PrintPattern_Draw(bits.data(), &h, preset);
    else
        for (size_t i = 3; i < bits.size(); i += 4)
            bits[i] = 0xFF;   // black, opaque
    return o->output->RegisterStill(&h, bits.data(), id);
}

} // namespace

NKRESULT PrintConnection_Open(tPRINTOPTIONS* o, const wchar_t* audioPath, int64_t offset)
{
    if (!o)
        return NK_E_POINTER;
    // The lock is held for the whole connection and is given back by PrintConnection_Close.
    o->device = VideoDevice_LockCurrent(&g_VideoDeviceMgr);
    if (!o->device)
        return NK_E_NODEVICE;
    NKRESULT hr = VideoDevice_QueryInterface(o->device, IID_INkVideoDriverPrint, reinterpret_cast<void**>(&o->output));
    if (FAILED(hr) || !o->output) {
        // Cleared before closing, so that PrintConnection_Close does not call into an interface
        // that was not obtained.
        o->output = nullptr;
        PrintConnection_Close(o);
        return NK_E_NODEVICE;
    }
    const double fps = o->videoFormat.dFrameRate;
    BITMAPINFOHEADER h = {};
    h.biSize = sizeof(h);
    h.biWidth = o->width;
    h.biHeight = o->height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(o->bits ? o->bits : 32);
    h.biCompression = BI_RGB;
    // The size and rate come from the wizard's format page. Options without them fail here, before
    // anything is registered.
    hr = o->width > 0 && o->height > 0 && fps > 0 ? o->output->SetOutputFormat(&h, fps) : NK_E_INVALIDARG;
    // The durations become frame counts once, here. PrintConnection_PushFrames works from these
    // counts and PrintConnection_Close clears them.
    o->patternFrames = Frames(o->patternSeconds, fps);
    o->leaderFrames = Frames(o->leaderSeconds, fps);
    o->trailerFrames = Frames(o->trailerSeconds, fps);
    // The sound format when there is no mix. OpenAudioFile replaces it with the format of the
    // file, so the tone and the silence registered further down match the mix.
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 48000;
    format.wBitsPerSample = 16;
    // GetFileAttributesW returns a value with all bits set for a missing file, so the directory
    // test skips that case too. The print then goes on without a mix and fileSoundId stays -1.
    if (NK_SUCCEEDED(hr) && audioPath && *audioPath &&
        !(GetFileAttributesW(audioPath) & FILE_ATTRIBUTE_DIRECTORY)) {
        INkAudioStream* file = OpenAudioFile(audioPath, &format);
        int64_t samples = 0;
        if (file)
            file->GetSampleCount(&samples);
        // The offset becomes a sample position: 10,000,000 (one second) at 48000 samples a second
        // is sample 48000. An offset at or past the end gives an empty range.
        const int64_t first = static_cast<int64_t>(floor(Seconds(offset) * format.nSamplesPerSec + 0.5));
        INkAudioStream* range = file ? AudioRangeSource_Create(file, first, samples > first ? samples - first : 0) : nullptr;
        if (file)
            file->Release();
        hr = range ? NK_S_OK : NK_E_OPENFAILED;
        if (range) {
            // RegisterSound uses up one reference; this one belongs to o->fileSound and is
            // released by PrintConnection_Close.
            range->AddRef();
            o->fileSound = range;
            hr = RegisterSound(o->output, range, &o->fileSoundId);
        }
    }
    // Derived again because the format may have come from the file: 2 channels of 16 bits give 4
    // bytes a sample frame, and 192,000 bytes a second at 48000.
    format.nBlockAlign = static_cast<WORD>(format.nChannels * format.wBitsPerSample / 8);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    format.cbSize = 0;
    if (NK_SUCCEEDED(hr) && o->patternFrames > 0) {
        // A preset from the preferences may lie outside the table; the first pattern stands in for
        // it.
        hr = RegisterStill(o, o->patternPreset >= 0 && o->patternPreset < PrintPattern_GetCount() ? o->patternPreset : 0,
                           &o->patternStillId);
        if (NK_SUCCEEDED(hr) && (o->flags & PRINTF_TONE))
            hr = RegisterSound(o->output, ToneSource_Create(format, -20.0, 1000.0), &o->toneId);
    }
    // Black serves the leader and trailer, and any frame of the range where nothing shows.
    if (NK_SUCCEEDED(hr))
        hr = RegisterStill(o, -1, &o->blackStillId);
    // Silence is needed under the leader and trailer, and under a pattern that has no tone.
    // Otherwise it is not registered and silenceId stays -1.
    if (NK_SUCCEEDED(hr) && (o->leaderFrames > 0 || o->trailerFrames > 0 || (o->patternFrames > 0 && o->toneId < 0)))
        hr = RegisterSound(o->output, ToneSource_Create(format, -100.0, 1000.0), &o->silenceId);
    // The output starts after all stills and sounds are registered, and is told whether the
    // program controls the device.
    if (NK_SUCCEEDED(hr))
        hr = o->output->Start((o->flags & PRINTF_DEVICECONTROL) ? 1 : 0);
    // Whatever was opened up to the failing step is undone, so the caller gets either a full
    // connection or none.
    if (NK_FAILED(hr))
        PrintConnection_Close(o);
    return hr;
}

NKRESULT PrintConnection_PushFrames(tPROJECT* project, int64_t startFrame, int64_t count, tPRINTOPTIONS* o,
                                    bool (*cancel)(void*), void (*progress)(void*, int64_t, int64_t), void* data)
{
    if (!project || !o || !o->output)
        return NK_E_POINTER;
    // At 30 frames a second, 5 s of pattern, 2 s of leader, 300 frames and 1 s of trailer make 150
    // + 60 + 300 + 30 = 540 outputs.
    const int64_t total = o->patternFrames + o->leaderFrames + count + o->trailerFrames;
    int64_t done = 0;
    // Runs after each frame sent. Progress is reported before the cancel question, so a cancelled
    // print has still counted its last output.
    auto step = [&]() -> NKRESULT {
        ++done;
        if (progress)
            progress(data, done, total);
        return cancel && cancel(data) ? NK_E_CANCELLED : NK_S_OK;
    };
    // With device control the recording has to begin before the first still goes out. In manual
    // mode the user has started the recorder during the countdown stage.
    if (o->flags & PRINTF_DEVICECONTROL) {
        const HRESULT hr = o->output->BeginRecording();
        if (FAILED(hr))
            return hr;
    }
    NKRESULT hr = NK_S_OK;
    // The lambda shares hr with the frame loop. After a failure or a cancel the loops that follow
    // end at once, so the trailer is not sent after a broken range.
    auto stills = [&](int64_t frames, int32_t still, int32_t sound) {
        for (int64_t i = 0; i < frames && NK_SUCCEEDED(hr); ++i) {
            hr = o->output->OutputStill(still, sound);
            if (NK_SUCCEEDED(hr))
                hr = step();
        }
    };
    // The tone plays when it was registered; a pattern without it gets silence.
    stills(o->patternFrames, o->patternStillId, o->toneId >= 0 ? o->toneId : o->silenceId);
    stills(o->leaderFrames, o->blackStillId, o->silenceId);
    for (int64_t n = startFrame; n < startFrame + count && NK_SUCCEEDED(hr); ++n) {
        BITMAPINFOHEADER* dib = nullptr;
        void* bits = nullptr;
        int32_t stride = 0;
        tFRAMECACHEENTRY* entry = nullptr;
        uint32_t error = 0;
        hr = VideoEngine_RenderProjectFrame(project, n, 0, &dib, &bits, &stride, &entry, &error, 0, nullptr, 0, 1, -1);
        if (NK_FAILED(hr))
            break;
        // A success code other than NK_S_OK, or a missing bitmap, means there is no picture for
        // this frame.
        if (hr == NK_S_OK && dib && bits) {
            hr = o->output->OutputFrame(dib, bits, o->fileSoundId);
        } else {
            // Nothing shows at this time: black, with the mix, so the tape keeps time.
            hr = o->output->OutputStill(o->blackStillId, o->fileSoundId);
        }
        // The cache entry is given back after OutputFrame has returned, because bits belongs to it
        // until then.
        VideoEngine_ReleaseProjectFrame(project, 0, entry);
        if (NK_SUCCEEDED(hr))
            hr = step();
    }
    stills(o->trailerFrames, o->blackStillId, o->silenceId);
    return NK_FAILED(hr) ? hr : NK_S_OK;
}

void PrintConnection_Close(tPRINTOPTIONS* o)
{
    if (!o)
        return;
    // The output is stopped, its format cleared and its reference dropped before the device that
    // supplied it is unlocked.
    if (o->output) {
        if (o->flags & PRINTF_DEVICECONTROL)
            o->output->Stop();
        o->output->SetOutputFormat(nullptr, 0);
        o->output->Release();
    }
    if (o->fileSound)
        o->fileSound->Release();
    if (o->device)
        VideoDevice_Unlock(&g_VideoDeviceMgr, o->device);
    // Clearing the fields makes a second call harmless. That happens when PrintConnection_Open
    // fails, closes, and EndPrint closes again.
    o->output = nullptr;
    o->fileSound = nullptr;
    o->device = nullptr;
    o->patternFrames = o->leaderFrames = o->trailerFrames = 0;
    o->fileSoundId = o->silenceId = o->toneId = o->patternStillId = o->blackStillId = -1;
}

// ---- the print job ----

namespace {

// Set by DeviceRender_QueuePrint and cleared by EndPrint, or at once when no job can be created.
std::atomic<int32_t> s_Printing{0};

struct tPRINTJOB {
    // Must stay the first member: the job system hands out tBGJOB pointers, and PrintWork and
    // EndPrint cast them back to tPRINTJOB.
    tBGJOB head;
    tPROJECT* project;
    tRENDERREQUEST request;
    tPRINTOPTIONS options;
    wchar_t audioPath[MAX_PATH];
    // Stays 0 for a mix rendered by this job, whose file begins at the range; a reused mix may
    // begin earlier.
    int64_t audioOffset;     // where the range starts in the file
    int32_t reused;          // the project's print mix of an earlier print, still current
    int32_t printed;         // every frame went out
    int32_t step;            // 0 the mix, 1 the device, 2 the frames, 3 done
    int32_t counted;
    int32_t isInline;
};

bool JobCancelled(void* data)
{
    return Job_IsCancelled(static_cast<tBGJOB*>(data));
}

void JobProgress(void* data, int64_t done, int64_t total)
{
    // With 270 of 540 outputs done the job shows 50. An empty total counts as finished, which
    // avoids a division by zero.
    SetJobProgress(static_cast<tBGJOB*>(data), total > 0 ? static_cast<int>(done * 100 / total) : 100);
}

void EndPrint(tPRINTJOB* job)
{
    // The connection goes first: its file sound reads the mix, which may be deleted below.
    PrintConnection_Close(&job->options);
    RenderVideoCtx_Restore(job->project, &job->request);
    // A reused mix belongs to the project and is left alone. A mix made by this job is either
    // handed to the project or deleted.
    if (job->audioPath[0] && !job->reused) {
        // A print that went out keeps its mix for the next print of an unchanged project.
        NKRESULT kept = NK_E_FAIL;
        if (job->printed && job->project) {
            // The earlier temporary media is dropped before the new mix is recorded, so the
            // project does not keep both.
            Project_DeleteTempMedia(job->project);
            kept = Project_SetTempRender(job->project, job->request.tStart, job->request.tLength, job->audioPath);
        }
        if (NK_FAILED(kept))
            DeleteFileW(job->audioPath);
    }
    job->audioPath[0] = 0;
    RenderRequest_Free(&job->request);
    if (job->options.dvClass)
        job->options.dvClass->Release();
    job->options.dvClass = nullptr;
    RenderJob_ReleaseCounted(&job->counted);
    // Cleared last, so that no second print starts while this one is still giving back its
    // resources.
    s_Printing.store(0);
}

// The range's mix, as the frames will carry it.
NKRESULT RenderMix(tPRINTJOB* job)
{
    // The path and offset were already set from the project's earlier mix.
    if (job->reused)
        return NK_S_OK;
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    int32_t counter = 0;
    NKRESULT hr = Render_MakeNumberedTempName(job->audioPath, folder, L"Print Audio ", L"wav", &counter);
    if (NK_FAILED(hr))
        return hr;
    tAUDIORENDERREQUEST q = {};
    q.tStart = job->request.tStart;
    q.tLength = job->request.tLength;
    q.nRate = job->request.audioFormat.Format.nSamplesPerSec ? job->request.audioFormat.Format.nSamplesPerSec : 48000;
    q.nChannels = 2;
    q.wBits = 16;
    q.pszFile = job->audioPath;
    uint32_t status = 0;
    hr = AudioRender_ToWave(job->project, &q, &status);
    if (NK_FAILED(hr)) {
        // A partly written file is removed and the path cleared, so EndPrint does not try to keep
        // or delete it.
        DeleteFileW(job->audioPath);
        job->audioPath[0] = 0;
    }
    return hr;
}

// On the user-interface thread: the device, the frame size the frames are rendered at, the
// connection and, in manual mode, the countdown.
NKRESULT OpenDevice(tPRINTJOB* job)
{
    tPRINTOPTIONS& o = job->options;
    if (VideoDevice_IsNoneSelected(&g_VideoDeviceMgr))
        return NK_E_NODEVICE;
    SIZE size = {o.width, o.height};
    // Tries until the device opens or the user gives up. A print that runs inline does not ask and
    // ends as cancelled on the first failure.
    while (!VideoDevice_OpenCurrent(&g_VideoDeviceMgr, size, o.videoFormat.dFrameRate, 0)) {
        wchar_t text[300] = L"";
        WindowHook_LoadString(IDS_PRINT_OFFLINE, text, 300);
        if (job->isInline || WindowHook_MsgBox(WindowHook_FrameWindow(), MB_OKCANCEL | MB_ICONEXCLAMATION, text) != IDOK)
            return NK_E_CANCELLED;
        // Gives the device a second to come online before the device list is read again.
        Sleep(1000);
        VideoDevice_RefreshAll(&g_VideoDeviceMgr);
    }
    // The project is switched to the request's format before any frame is rendered; EndPrint
    // restores it.
    RenderVideoCtx_Apply(job->project, &job->request);
    NKRESULT hr = PrintConnection_Open(&o, job->audioPath, job->audioOffset);
    // Device control needs no countdown. A failure leaves here as well, having already closed the
    // connection.
    if (NK_FAILED(hr) || (o.flags & PRINTF_DEVICECONTROL))
        return hr;
    if (PrintCountdown_Run(WindowHook_FrameWindow(), Seconds(g_Prefs.dvPrintPrintManualDelay),
                           g_Prefs.dvPrintBeepDuringCountDown) != 1)
        return NK_E_CANCELLED;
    return NK_S_OK;
}

// Phase 0 runs on the worker, the other phase on the user-interface thread. The first worker pass
// renders the mix and returns NK_S_NEXTSTEP; the user-interface pass opens the device and returns
// NK_S_OK to send the job back; the second worker pass sends the frames; the last user-interface
// pass cleans up. job->step tells the passes apart.
NKRESULT PrintWork(tBGJOB* head, int phase)
{
    tPRINTJOB* job = reinterpret_cast<tPRINTJOB*>(head);
    if (phase == 0) {
        if (Job_IsCancelled(head))
            return NK_E_CANCELLED;
        if (job->step == 0) {
            const NKRESULT hr = RenderMix(job);
            job->step = 1;
            return NK_FAILED(hr) ? hr : NK_S_NEXTSTEP;
        }
        const tVIDEOFORMATDESC& f = job->request.videoFormat;
        // The rate of the request decides; the rate of the options serves when the request has
        // none.
        const double fps = f.dFrameRate > 0 ? f.dFrameRate : job->options.videoFormat.dFrameRate;
        const int64_t first = static_cast<int64_t>(Seconds(job->request.tStart) * fps + 0.00001);
        const int64_t count = static_cast<int64_t>(Seconds(job->request.tLength) * fps + 0.00001);
        // Set before the frames go out, so that the next user-interface pass ends the job instead
        // of opening the device again, whatever the result.
        job->step = 3;
        const NKRESULT hr = PrintConnection_PushFrames(job->project, first, count, &job->options, JobCancelled, JobProgress,
                                                       head);
        // EndPrint keeps the mix on this flag, so a print stopped half way does not count.
        job->printed = hr == NK_S_OK && !Job_IsCancelled(head);
        return hr;
    }
    NKRESULT result = head->result;
    // Both tests are needed: after a failed or cancelled mix the job skips the device and goes
    // straight to EndPrint.
    if (job->step == 1 && result == NK_S_NEXTSTEP) {
        const NKRESULT hr = OpenDevice(job);
        job->step = 2;
        if (NK_SUCCEEDED(hr))
            return NK_S_OK;   // the frames, on the worker
        result = hr;
    }
    EndPrint(job);
    return result == NK_S_NEXTSTEP ? NK_S_OK : result;
}

void JobText(tBGJOB*, wchar_t* buffer, int capacity)
{
    if (!WindowHook_LoadString(IDS_PRINT_PRINTING, buffer, capacity))
        wcsncpy(buffer, L"Printing to tape", capacity - 1);
}

} // namespace

NKRESULT PrintRequest_Build(tPROJECT* project, const tPRINTOPTIONS* options, tRENDERREQUEST* request,
                            wchar_t* typeText, int capacity)
{
    // Stays empty when there is no writer class or its type cannot be read. The type text is then
    // just "avi", without a template part.
    wchar_t name[260] = L"";
    INkFileIORender* types = Render_GetTypes();
    int32_t type = -1;
    if (types && options->dvClass && SUCCEEDED(options->dvClass->GetTypeIndex(&type)))
        types->GetTemplateName(type, options->templateIndex > 0 ? options->templateIndex : 0, name, 260);
    if (types)
        types->Release();
    if (typeText && capacity > 0) {
        _snwprintf(typeText, capacity, name[0] ? L"avi;%ls" : L"avi", name);
        // _snwprintf writes no terminator when the text fills the buffer.
        typeText[capacity - 1] = 0;
    }
    wchar_t probe[MAX_PATH] = L"print.avi";
    NKRESULT hr = RenderRequest_BuildForTemplate(request, project, probe, L"avi", name, 0, 0);
    if (NK_SUCCEEDED(hr)) {
        // The loop preference may be on while the project has no loop region. The whole project is
        // printed then.
        request->bRange = (options->wizardFlags & PRINTW_LOOPONLY) && !(options->wizardFlags & PRINTW_NOLOOP) ? 1 : 0;
        request->tLength = 0;
        hr = RenderRequest_ResolveRange(project, request);
    }
    // NK_S_NOTHINGDONE is a success code, so callers have to compare with NK_S_OK and not just
    // test for failure.
    if (NK_SUCCEEDED(hr) && request->tLength <= 0)
        hr = NK_S_NOTHINGDONE;
    return hr;
}

// The options chose the template; the request renders its frames from the loop region or the
// whole project.
NKRESULT DeviceRender_QueuePrint(tPROJECT* project, tPRINTOPTIONS* options)
{
    // The exchange tests and sets in one step, so two callers cannot both pass.
    if (s_Printing.exchange(1))
        return NK_S_NOTHINGDONE;
    auto* job = reinterpret_cast<tPRINTJOB*>(CreateJob(sizeof(tPRINTJOB)));
    if (!job) {
        // Without a job there is no EndPrint to clear the flag.
        s_Printing.store(0);
        return NK_E_OUTOFMEMORY;
    }
    tBGJOB* h = &job->head;
    h->run = PrintWork;
    h->text = JobText;
    h->title = IDS_PRINT_PRINTING;
    h->errorContext = 7;
    h->flags |= JOBF_MODAL | JOBF_REPORT;
    job->project = project;
    // The job works on its own copy, since the caller's options may be gone before it runs. The
    // copied dvClass pointer needs its own reference, which EndPrint releases.
    job->options = *options;
    if (job->options.dvClass)
        job->options.dvClass->AddRef();
    NKRESULT hr = PrintRequest_Build(project, options, &job->request, nullptr, 0);
    int64_t cachedStart = 0, cachedLength = 0;
    const wchar_t* cached = hr == NK_S_OK ? Project_FindTempRender(project, job->request.tStart, job->request.tLength,
                                                                   &cachedStart, &cachedLength)
                                          : nullptr;
    // The project may remember a file that has since been deleted, and the path must fit the job's
    // buffer. Otherwise RenderMix makes a new mix.
    if (cached && wcslen(cached) < MAX_PATH && GetFileAttributesW(cached) != INVALID_FILE_ATTRIBUTES) {
        wcscpy(job->audioPath, cached);
        // A cached mix that starts at 10 s, used for a range from 12 s, gives an offset of
        // 20,000,000 (2 s).
        job->audioOffset = job->request.tStart - cachedStart;
        job->reused = 1;
    }
    // An empty range ends here too, through the same cleanup as an error, and its code goes back
    // to the caller.
    if (hr != NK_S_OK) {
        EndPrint(job);
        FreeJob(h);
        return hr;
    }
    job->isInline = RenderJob_CanQueue() ? 0 : 1;
    return RenderJob_SubmitCounted(h, &job->counted, [](tBGJOB* j) { EndPrint(reinterpret_cast<tPRINTJOB*>(j)); });
}

NKRESULT PrintToTape_Start(tPROJECT* project)
{
    if (!project)
        return NK_E_POINTER;
    // Playback is stopped first, before the device and the project are looked at.
    Transport_StopAllEntry(0, 0);
    if (Project_CountTracksOfType(project, TRACKTYPE_VIDEO) == 0)
        return NK_S_NOTHINGDONE;
    if (VideoDevice_IsNoneSelected(&g_VideoDeviceMgr)) {
        wchar_t text[400] = L"";
        WindowHook_LoadString(IDS_PRINT_SELECTDEVICE, text, 400);
        HWND frame = WindowHook_FrameWindow();
        // SendMessageW returns after the command has been handled, so the check below sees a
        // device chosen in the preferences.
        if (WindowHook_MsgBox(frame, MB_YESNO | MB_ICONQUESTION, text) == IDYES && frame)
            SendMessageW(frame, WM_COMMAND, ID_OPTIONS_PREFERENCES, 0);
        if (VideoDevice_IsNoneSelected(&g_VideoDeviceMgr))
            return NK_S_NOTHINGDONE;
    }
    tPRINTOPTIONS options;
    PrintOptions_FromPrefs(&options);
    const tTRACKVIEW* view = g_MainTrackView;
    // Tells the wizard to disable the loop choice, and PrintRequest_Build to ignore it.
    if (!view || view->loopLength == 0)
        options.wizardFlags |= PRINTW_NOLOOP;
    NKRESULT hr = PrintWizard_Run(WindowHook_FrameWindow(), &options);
    if (hr == NK_S_OK) {
        // Choices are remembered once the wizard finishes; a cancelled wizard leaves the
        // preferences as they were.
        PrintOptions_ToPrefs(&options);
        // The preparing job scans the range, renders what cannot play from its sources at the
        // print's format, then queues the print.
        tRENDERREQUEST request = {};
        wchar_t typeText[300] = L"";
        hr = PrintRequest_Build(project, &options, &request, typeText, 300);
        if (hr == NK_S_OK)
            hr = DeviceRender_QueuePrepare(project, &request, typeText, &options, 0);
        // Freed on failure as well as after the preparing job has been queued.
        RenderRequest_Free(&request);
    }
    // FillTemplates may have left a reference here even when the wizard was cancelled.
    if (options.dvClass)
        options.dvClass->Release();
    return hr;
}
