// The metronome's clicks: built from the WAVE resources or the user's sound files, and written into
// the mixer's metronome block on the beat grid of the time format.
#include "audio/engine/metronome.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/audio_hooks.h"
#include "audio/audio_frame.h"
#include "audio/engine/engine_host.h"
#include "audio/io/audio_reader.h"
#include "audio/io/conv_chain.h"
#include "framework/mem.h"
#include "framework/nkapp.h"
#include "include/media.h"
#include "include/prefs.h"
#include "include/project.h"
#include "include/timeformat.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/model_hooks.h"
#include "model/project_lock.h"
#include "nkaudio.h"
#include "nkengine.h"
#include "resources/audio_res.h"

namespace {

// The metronome made last by Metronome_Create, null once that one is destroyed. It is a borrowed
// pointer: the caller of Metronome_Create holds the object and gives it back through
// Metronome_Destroy.
tMETRONOME* g_Metronome;
HNKLANG g_OwnModule;   // the program's own resources, when no application has a language module

// Puts the value together byte by byte in little-endian order, so p needs no alignment: bytes 44
// AC (hex) give 0xAC44, 44100.
uint16_t Read16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more never reaches
// the sign bit of an int.
uint32_t Read32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}


// Frames of any PCM or float format as stereo float: mono spread to both sides, more channels by
// their front pair. Null when the format has no sample type or memory runs out.
float* ToStereoFloat(const WAVEFORMATEX* src, const void* data, int32_t frames)
{
    const int32_t type = NkAudio_GetSampleType(src);
    PFNNKAUDIOCOPY copy = NkAudio_GetCopyFunction2(NKSAMPLE_F32, type);
    const uint16_t ch = src->nChannels;
    if (!copy || !ch || frames <= 0)
        return nullptr;
    // The format is converted to float first with its channels still interleaved, so the channel
    // choice below works on one sample type. The copy function counts samples, not frames, hence
    // frames * ch. The returned buffer comes from Mem_Alloc and belongs to the caller.
    std::vector<float> wide(static_cast<size_t>(frames) * ch);
    copy(wide.data(), data, frames * ch, 1.0f);
    float* out = static_cast<float*>(Mem_Alloc(sizeof(float) * 2 * static_cast<size_t>(frames)));
    if (!out)
        return nullptr;
    for (int32_t i = 0; i < frames; ++i) {
        const float* s = &wide[static_cast<size_t>(i) * ch];
        out[i * 2] = s[0];
        out[i * 2 + 1] = ch > 1 ? s[1] : s[0];
    }
    return out;
}

// A stereo float click at another rate, frames x to / from long; its first frame stays on the first
// frame (the resampler's history starts with silence). Null on failure.
float* ResampleClick(const float* src, int32_t frames, uint32_t from, uint32_t to, int32_t* outFrames)
{
    *outFrames = 0;
    // Multiplied in 64 bits before the division, which truncates: 1000 frames from 44100 to 48000
    // become 1088. The source rate must not be 0, which the callers check beforehand. The upper
    // bound keeps the stereo buffer below 1 GiB.
    const int64_t n64 = static_cast<int64_t>(frames) * to / from;
    if (n64 <= 0 || n64 > 0x7FFFFFF)
        return nullptr;
    const int32_t n = static_cast<int32_t>(n64);
    HNKRESAMPLE h = nullptr;
    if (FAILED(NkAudio_Resample2OpenEx(&h, NKSAMPLE_F32, 2, static_cast<double>(to) / from, NKRESAMPLE_GOOD)) || !h)
        return nullptr;
    float* out = static_cast<float*>(Mem_Alloc(sizeof(float) * 2 * static_cast<size_t>(n)));
    bool ok = out != nullptr;
    if (ok) {
        // Feeds the filter's delay in silent frames while asking for no output. Without this
        // priming the click would not start on output frame 0 and would sound off the beat.
        const int32_t delay = NkAudio_Resample2GetDelay(h);
        std::vector<float> in(static_cast<size_t>(delay) * 2, 0.0f);
        int32_t produced = 0, consumed = 0;
        ok = SUCCEEDED(NkAudio_Resample2Process(h, nullptr, 0, &produced, in.data(), delay, &consumed));
        // The click, then silence for as long as the filter still needs input.
        const int32_t k = NkAudio_Resample2GetSrcFromDst(h, n);
        // The input is sized by what the resampler needs for n output frames, not by the click's
        // length. The rest of the zeroed buffer is the silent tail, and the copy is limited to k
        // when the filter needs less than the whole click.
        in.assign(static_cast<size_t>(std::max(k, 0)) * 2, 0.0f);
        memcpy(in.data(), src, sizeof(float) * 2 * static_cast<size_t>(std::min(k, frames)));
        ok = ok && k >= 0 && SUCCEEDED(NkAudio_Resample2Process(h, out, n, &produced, in.data(), k, &consumed));
        // A short result counts as failure, because callers take n as the number of valid frames
        // in the buffer.
        ok = ok && produced == n;
    }
    NkAudio_Resample2Close(h);
    if (!ok) {
        Mem_Free(out);
        return nullptr;
    }
    *outFrames = n;
    return out;
}

// Converts a click to the target's rate when it has another; hands back the click's frames.
int32_t ToTargetRate(float** click, int32_t frames, uint32_t rate, const WAVEFORMATEX* target)
{
    // Takes over the buffer in *click: after a conversion the old one is freed and *click holds
    // the new one, or null with a return of 0 when resampling failed. At an equal rate the buffer
    // stays as it is.
    if (!*click || frames <= 0)
        return 0;
    if (rate == target->nSamplesPerSec)
        return frames;
    int32_t n = 0;
    float* r = ResampleClick(*click, frames, rate, target->nSamplesPerSec, &n);
    Mem_Free(*click);
    *click = r;
    return r ? n : 0;
}

// Pointers and lengths are cleared together, so a null click always goes with zero frames.
// Metronome_Reload also calls this on a metronome that has no clicks yet.
void FreeClicks(tMETRONOME* m)
{
    Mem_Free(m->pTick);
    Mem_Free(m->pAccent);
    m->pTick = m->pAccent = nullptr;
    m->nTickFrames = m->nAccentFrames = 0;
}

// Frames of one beat at the rate, and of the measure of whole beats.
int32_t BeatFrames(uint32_t rate, double tempo, int32_t beats)
{
    if (tempo <= 0.0 || beats <= 0)
        return 0;
    // The whole measure is truncated first and then divided, so a beat is rounded down. At 44100,
    // tempo 130 and 4 beats the measure is 81415 frames and the beat 20353. A tempo or beat count
    // of zero or less gives 0, which the callers treat as no grid.
    return static_cast<int32_t>(static_cast<double>(rate) * beats * 60.0 / tempo) / beats;
}

HNKLANG Language()
{
    // The application's language module wins whenever there is one. The fallback is opened on
    // first need, kept for later calls and closed by Metronome_Destroy.
    if (HNKLANG lang = NkApp_GetLanguage())
        return lang;
    if (!g_OwnModule)
        NkLang_Open(&g_OwnModule, nullptr, 0, 0);
    return g_OwnModule;
}

// The remainder of a by b taken as non-negative.
int64_t Phase(int64_t a, int64_t b)
{
    // The % operator keeps the sign of a, and positions before the ruler offset are negative: -100
    // with a beat of 22050 gives -100, corrected to 21950, which is 100 frames before the next
    // beat. b must be positive.
    int64_t r = a % b;
    return r < 0 ? r + b : r;
}

// Copies frames of a stereo float click into a block of the block's format.
void CopyClick(const WAVEFORMATEX* f, void* dst, const float* src, int32_t frames)
{
    const uint16_t ch = f->nChannels;
    // Stereo 32-bit float is already the layout of the stored clicks, so it needs no conversion.
    if (f->wFormatTag == WAVE_FORMAT_IEEE_FLOAT && f->wBitsPerSample == 32 && ch == 2) {
        memcpy(dst, src, sizeof(float) * 2 * static_cast<size_t>(frames));
        return;
    }
    std::vector<float> wide(static_cast<size_t>(frames) * ch, 0.0f);
    for (int32_t i = 0; i < frames; ++i) {
        if (ch == 1) {
            // Mono takes the average of both sides, so 0.8 and 0.4 give 0.6 and the sum cannot
            // exceed the louder side.
            wide[i] = 0.5f * (src[i * 2] + src[i * 2 + 1]);
            continue;
        }
        // Only the front pair carries the click; further channels keep the zeros the vector was
        // filled with.
        wide[static_cast<size_t>(i) * ch] = src[i * 2];
        wide[static_cast<size_t>(i) * ch + 1] = src[i * 2 + 1];
    }
    // With no conversion for the block's format nothing is written, and the silence put there by
    // Metronome_RenderBlock remains.
    if (PFNNKAUDIOCOPY copy = NkAudio_GetCopyFunction2(NkAudio_GetSampleType(f), NKSAMPLE_F32))
        copy(dst, wide.data(), frames * ch, 1.0f);
}

} // namespace

NKRESULT Metronome_Create(tMETRONOME** metronome)
{
    if (!metronome)
        return NK_E_POINTER;
    tMETRONOME* m = static_cast<tMETRONOME*>(Mem_Alloc(sizeof(tMETRONOME)));
    if (!m)
        return NK_E_OUTOFMEMORY;
    // A new metronome has no clicks and no grid, and Metronome_RenderBlock answers silent until
    // Metronome_Reload has filled both.
    memset(m, 0, sizeof(*m));
    *metronome = m;
    g_Metronome = m;
    return 1;
}

void Metronome_Destroy(tMETRONOME** metronome)
{
    if (!metronome || !*metronome)
        return;
    FreeClicks(*metronome);
    // The global is cleared only if it still points to this metronome, since a later
    // Metronome_Create may have replaced it.
    if (g_Metronome == *metronome)
        g_Metronome = nullptr;
    Mem_Free(*metronome);
    *metronome = nullptr;
    // Closed whichever metronome is destroyed; Language opens the module again if it is needed
    // later.
    if (g_OwnModule) {
        NkLang_Close(g_OwnModule);
        g_OwnModule = nullptr;
    }
}

tMETRONOME* AudioEngine_GetMetronome()
{
    return g_Metronome;
}

void Metronome_GetGrid(double* tempo, int32_t* beats, int64_t* rulerOffset)
{
    // Preferences serve only while no project is open, with 120 for an unset tempo and 4 beats. An
    // open project replaces all three values, and its tempo and beats are passed on unchecked
    // because BeatFrames rejects values of zero or less.
    double t = g_Prefs.defaultTempo > 0.0 ? g_Prefs.defaultTempo : 120.0;
    int32_t b = 4;
    int64_t offset = g_Prefs.defaultRulerOffset;
    if (tPROJECT* p = g_CurrentProject) {
        t = p->timeFormat.dTempo;
        // The beats per measure sit above the low 16 bits of the signature: 3 << 16 gives 3.
        b = static_cast<int32_t>(p->timeFormat.nTimeSignature >> 16);
        offset = p->timeFormat.nOffset;
    }
    *tempo = t;
    *beats = b;
    *rulerOffset = offset;
}

int32_t Metronome_ClickFromWave(const void* wave, DWORD size, float** buffer, const WAVEFORMATEX* target)
{
    *buffer = nullptr;
    const uint8_t* p = static_cast<const uint8_t*>(wave);
    // The chunks are not walked: the header is read at fixed offsets, so the resource must have
    // its format at byte 20, its data size at byte 40 and its samples from byte 44. With 44 bytes
    // or fewer there is no sample data.
    if (!p || size <= 44 || memcmp(p, "RIFF", 4) != 0 || memcmp(p + 8, "WAVE", 4) != 0)
        return 0;
    WAVEFORMATEX src = {};
    src.wFormatTag = Read16(p + 20);
    src.nChannels = Read16(p + 22);
    src.nSamplesPerSec = Read32(p + 24);
    src.wBitsPerSample = Read16(p + 34);
    // Computed from bits and channels instead of taken from the header, so that the frame count
    // below agrees with the layout the samples are read in. 16-bit stereo gives 4 bytes.
    src.nBlockAlign = static_cast<WORD>(src.wBitsPerSample / 8 * src.nChannels);
    // The data never reaches past the resource, whatever its header says.
    const uint32_t data = std::min<uint32_t>(Read32(p + 40), size - 44);
    if (!data || !src.nBlockAlign || !src.nSamplesPerSec)
        return 0;
    // The division drops an incomplete last frame.
    const int32_t frames = static_cast<int32_t>(data / src.nBlockAlign);
    *buffer = ToStereoFloat(&src, p + 44, frames);
    return ToTargetRate(buffer, frames, src.nSamplesPerSec, target);
}

int32_t Metronome_LoadResourceClick(HNKLANG lang, UINT id, float** buffer, const WAVEFORMATEX* target)
{
    *buffer = nullptr;
    HRSRC r = NkFindResource(lang, MAKEINTRESOURCEW(id), L"WAVE");
    const void* p = r ? NkLoadResource(lang, r) : nullptr;
    return p ? Metronome_ClickFromWave(p, NkSizeofResource(lang, r), buffer, target) : 0;
}

int32_t Metronome_LoadFileClick(const wchar_t* path, float** buffer, const WAVEFORMATEX* target, double tempo,
                                int32_t beats)
{
    *buffer = nullptr;
    // The length limit of the click, one beat at the target rate. No valid grid means no click, as
    // the file could not be cut to a beat.
    int32_t n = BeatFrames(target->nSamplesPerSec, tempo, beats);
    tMEDIAPOOL* pool = MediaPool_GetAppPool();
    if (!path || !path[0] || n <= 0 || !pool)
        return 0;
    tPROJECT* project = g_CurrentProject;
    tMEDIA* media = nullptr;
    int32_t added = 0;
    if (project)
        Project_Lock(project, 1);
    // Finding the media and taking a reference happen under one hold of the project lock. The
    // reference then keeps the media for the reading below, which runs without the lock so that
    // file access does not block the project.
    NKRESULT hr = MediaPool_FindOrOpen(pool, path, &media, 0, &added);
    if (NK_SUCCEEDED(hr) && media)
        MediaPool_AddRef(pool, media, 0);
    if (project)
        Project_Unlock(project, 1);
    if (NK_FAILED(hr) || !media)
        return 0;
    tMEDIASTREAM* stream = Media_FindStream(media, MEDIASTREAM_AUDIO);
    const WAVEFORMATEX* f = stream ? stream->audio.pFormat : nullptr;
    if (f && f->nBlockAlign && f->nSamplesPerSec) {
        // One beat at the target rate, in the stream's frames, never past the stream's end.
        int64_t want = static_cast<int64_t>(n) * f->nSamplesPerSec / target->nSamplesPerSec + 1;
        want = std::min<int64_t>(want, stream->audio.nSampleCount);
        std::vector<uint8_t> raw(static_cast<size_t>(std::max<int64_t>(want, 0)) * f->nBlockAlign);
        int32_t got = 0;
        // A read may deliver fewer frames than asked, so it is repeated from where the last one
        // ended. An error or an empty read ends the loop, and what was read up to then still
        // becomes the click.
        while (got < want) {
            int32_t frames = 0;
            if (NK_FAILED(AudioStreamReader_Read(stream, got, raw.data() + static_cast<size_t>(got) * f->nBlockAlign,
                                                 static_cast<int32_t>(want - got), &frames)) ||
                frames <= 0)
                break;
            got += frames;
        }
        *buffer = ToStereoFloat(f, raw.data(), got);
        int32_t made = ToTargetRate(buffer, got, f->nSamplesPerSec, target);
        // The buffer can hold a frame more than the beat because of the extra source frame; only
        // the count is cut. When nothing was read or converted, made is 0 and the click is dropped
        // below.
        n = std::min(n, made);
    } else {
        n = 0;
    }
    if (project)
        Project_Lock(project, 1);
    // Gives back the reference taken above, again under the project lock. It is reached on success
    // and failure alike, so no return may be placed between the two.
    MediaPool_Release(pool, media, 0, nullptr, 0);
    if (project)
        Project_Unlock(project, 1);
    // A zero return always goes with a null buffer, which Metronome_Reload relies on when it tests
    // the pointers to decide which clicks to take from the resources.
    if (n <= 0) {
        Mem_Free(*buffer);
        *buffer = nullptr;
        return 0;
    }
    return n;
}

NKRESULT Metronome_Reload(tMETRONOME* m)
{
    if (!m)
        return NK_E_POINTER;
    // Must come before the clicks are freed: Metronome_RenderBlock reads the same buffers and
    // takes no lock on them.
    AudioHook_StopPlayback();
    FreeClicks(m);
    m->wfx = AudioFormat_Make(WAVE_FORMAT_IEEE_FLOAT, 2, METRONOME_CLICKRATE, 32);
    Metronome_GetGrid(&m->dTempo, &m->nBeats, &m->nRulerOffset);
    m->nSamplesPerBeat = BeatFrames(METRONOME_CLICKRATE, m->dTempo, m->nBeats);
    // Built from the rounded beat, so the measure is an exact multiple of it: a beat of 20353 and
    // 4 beats give 81412.
    m->nSamplesPerMeasure = m->nSamplesPerBeat * m->nBeats;
    if (!g_Prefs.useDefaultTicks) {
        m->nTickFrames = Metronome_LoadFileClick(g_Prefs.tickSoundFile, &m->pTick, &m->wfx, m->dTempo, m->nBeats);
        // A file that gives no click is removed from the preferences, so it is not tried again at
        // the next reload. If both fail, the default ticks are switched on; if one fails, the
        // other is kept and the resource fills the gap.
        if (!m->nTickFrames)
            g_Prefs.tickSoundFile[0] = 0;
        m->nAccentFrames =
            Metronome_LoadFileClick(g_Prefs.accentTickSoundFile, &m->pAccent, &m->wfx, m->dTempo, m->nBeats);
        if (!m->nAccentFrames)
            g_Prefs.accentTickSoundFile[0] = 0;
        if (!m->nTickFrames && !m->nAccentFrames)
            g_Prefs.useDefaultTicks = 1;
        if (m->nTickFrames && m->nAccentFrames)
            return NK_S_OK;
    }
    if (!m->pTick)
        m->nTickFrames = Metronome_LoadResourceClick(Language(), IDW_METRONOME_TICK, &m->pTick, &m->wfx);
    if (!m->pAccent)
        m->nAccentFrames = Metronome_LoadResourceClick(Language(), IDW_METRONOME_ACCENT, &m->pAccent, &m->wfx);
    // Playing needs both clicks. When one is absent the metronome is turned off in the
    // preferences, yet the call still returns success, so callers cannot tell it from the result.
    if (!m->pTick || !m->pAccent)
        g_Prefs.metronomeActive = 0;
    return NK_S_OK;
}

// Rebuilding goes through Metronome_Reload and therefore stops playback. It fails while no
// metronome exists.
NKRESULT Metronome_Rebuild(double, int, double, int, int, int)
{
    // The grid comes from the current time format, whatever the caller passes.
    return g_Metronome ? Metronome_Reload(g_Metronome) : NK_E_UNEXPECTED;
}

NKRESULT Metronome_Enable(int on)
{
    INKMixer* mixer = nullptr;
    HRESULT hr = Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer));
    if (FAILED(hr) || !mixer)
        return FAILED(hr) ? hr : NK_E_FAIL;
    mixer->SetMetronome(on ? 1 : 0);
    // Set only once the mixer interface was obtained; without it the preference keeps its old
    // value.
    g_Prefs.metronomeActive = on ? 1 : 0;
    ModelHook_ExtCtlNotify(2, 0, 0, nullptr, nullptr);
    mixer->Release();
    return hr;
}

int32_t Metronome_RenderBlock(tMETRONOME* m, const WAVEFORMATEX* format, float* destination, double, int32_t,
                              int64_t position, int32_t count, float*, int32_t)
{
    if (!m || !format || !destination || count <= 0)
        return NKHOST_SILENT;
    const uint32_t rate = format->nSamplesPerSec;
    // The ruler offset is in units of 100 ns: 10000000 at 48000 is 48000 frames. From here on d is
    // the position relative to the first beat of the grid and may be negative.
    int64_t d = position - static_cast<int64_t>(static_cast<double>(m->nRulerOffset) * 1e-7 * rate + 0.5);
    if (!m->pTick || !m->pAccent || !g_Prefs.metronomeActive || !rate)
        return NKHOST_SILENT;
    // Runs in the render path, but only on the first block at a new rate, because wfx then takes
    // that rate. Later blocks use the converted clicks directly.
    if (rate != m->wfx.nSamplesPerSec) {
        int32_t tickFrames = 0, accentFrames = 0;
        float* tick = ResampleClick(m->pTick, m->nTickFrames, m->wfx.nSamplesPerSec, rate, &tickFrames);
        float* accent = tick ? ResampleClick(m->pAccent, m->nAccentFrames, m->wfx.nSamplesPerSec, rate, &accentFrames)
                             : nullptr;
        // Both clicks must convert before either old one is freed, so a failure leaves the stored
        // pair and its rate matching. The metronome is switched off, which spares the following
        // blocks the same attempt.
        if (!tick || !accent) {
            Mem_Free(tick);
            g_Prefs.metronomeActive = 0;
            return NKHOST_SILENT;
        }
        FreeClicks(m);
        m->pTick = tick;
        m->nTickFrames = tickFrames;
        m->pAccent = accent;
        m->nAccentFrames = accentFrames;
        // After a change of rate the beat is rounded up and the measure kept.
        const int32_t beats = std::max(m->nBeats, 1);
        m->nSamplesPerMeasure = m->dTempo > 0.0 ? static_cast<int32_t>(beats * static_cast<double>(rate) * 60.0 / m->dTempo) : 0;
        m->nSamplesPerBeat = (m->nSamplesPerMeasure + beats - 1) / beats;
        m->wfx = AudioFormat_Make(WAVE_FORMAT_IEEE_FLOAT, 2, rate, 32);
    }
    const int64_t beat = m->nSamplesPerBeat, measure = m->nSamplesPerMeasure;
    if (beat <= 0 || measure <= 0)
        return NKHOST_SILENT;
    tNKLOOPPOINT loop;
    AudioEngine_GetLoopState(&loop);
    // Inside a loop shorter than one beat the metronome stays silent, since the grid has no full
    // beat to mark there.
    if (loop.bLoop && position >= loop.nStartFrames && position <= loop.nStartFrames + loop.nLengthFrames &&
        loop.nLengthFrames < beat)
        return NKHOST_SILENT;
    // The clicks cover only part of a beat as a rule, so the whole block is silenced first and the
    // loop writes just the click parts.
    NkAudio_Silence(format, destination, count);
    uint8_t* at = reinterpret_cast<uint8_t*>(destination);
    for (int32_t left = count; left > 0;) {
        // Each pass handles one stretch up to the next beat or the block's end. With a beat of
        // 22050, a measure of 88200 and d at -100, the first stretch is 100 frames in the last
        // beat of a measure; then d is 0 and the accent starts.
        const int64_t r = Phase(d, beat);
        const bool accent = Phase(d, measure) < beat;
        const int32_t s = static_cast<int32_t>(std::min<int64_t>(beat - r, left));
        const float* click = accent ? m->pAccent : m->pTick;
        const int64_t length = accent ? m->nAccentFrames : m->nTickFrames;
        // r is also the place in the click, so a click begun in an earlier block goes on where it
        // stopped. A click longer than a beat is cut at the next one, because s ends there.
        if (r < length)
            CopyClick(format, at, click + r * 2, static_cast<int32_t>(std::min<int64_t>(s, length - r)));
        d += s;
        at += static_cast<size_t>(s) * format->nBlockAlign;
        left -= s;
    }
    return count;
}
