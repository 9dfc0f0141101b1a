// The 32-track project the audio timing programs mix: half the tracks mono, half the media at
// 44.1 kHz in a 48 kHz render (resampled), each track with its own volume (-12 to -5 dB), event gain
// (0.6 to 1), pan (-0.9 to 0.9) and 2 s linear fades; the engine started as the program starts it.
#pragma once

#include "bench/bench_render_setup.h"
#include "bench/bench_wav.h"
#include <windows.h>

#include "audio/audio_engine.h"
#include "audio/engine/engine_host.h"
#include "include/prefs.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/event.h"
#include "model/model_hooks.h"
#include "model/project.h"
#include "model/segments.h"
#include "model/take.h"
#include "model/track.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

const uint32_t kBenchMixRate = 48000;
const int kBenchMixTracks = 32;
const int64_t kBenchMixUnit = 10000000;

// Even tracks are mono; tracks 0, 1, 4, 5 ... have 44.1 kHz media.
inline uint16_t BenchMix_ChannelsOf(int track)
{
    return track % 2 == 0 ? 1 : 2;
}
inline uint32_t BenchMix_RateOf(int track)
{
    return (track / 2) % 2 == 0 ? 44100 : kBenchMixRate;
}
inline double BenchMix_VolumeOf(int track)
{
    return std::pow(10.0, (-12.0 + 7.0 * track / (kBenchMixTracks - 1)) / 20.0);
}
inline double BenchMix_EventGainOf(int track)
{
    return 0.6 + 0.4 * ((track * 7) % kBenchMixTracks) / (kBenchMixTracks - 1);
}
inline float BenchMix_PanOf(int track)
{
    // Every fourth track centred, the others spread over both sides.
    return track % 4 == 3 ? 0.0f
                          : static_cast<float>(-0.9 + 1.8 * ((track * 5) % kBenchMixTracks) / (kBenchMixTracks - 1));
}

// Eight tracks are wide-band, so that the mix is checked beyond tones: white noise on 24 and 26
// (mono), 29 and 31, square waves on 25, 27, 28 and 30 (mono); 24, 25, 28 and 29 at 44.1 kHz, so
// that the resampler is checked up to the top of the audible band and through its transition.
inline bool BenchMix_IsNoise(int track)
{
    return track == kBenchMixTracks - 8 || track == kBenchMixTracks - 6 || track == kBenchMixTracks - 3 ||
           track == kBenchMixTracks - 1;
}
inline bool BenchMix_IsSquare(int track)
{
    return track == kBenchMixTracks - 7 || track == kBenchMixTracks - 5 || track == kBenchMixTracks - 4 ||
           track == kBenchMixTracks - 2;
}

// Uniform in [-1, 1), the same for the same track, frame and channel on every run.
inline double BenchMix_Noise(int track, int64_t i, int c)
{
    uint64_t z = (static_cast<uint64_t>(i) << 8 | static_cast<uint64_t>(track) << 1 | static_cast<uint64_t>(c)) +
                 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) / 4503599627370496.0 - 1.0;
}

// Tones: two per channel, 0.05 at most, different on every track, well inside every resampler's
// pass band; noise and squares at 0.05 and 0.04: 32 of them at -5 dB cannot clip.
inline double BenchMix_Signal(int track, int64_t i, int c, uint32_t rate)
{
    const double pi = 3.14159265358979323846;
    if (BenchMix_IsNoise(track))
        return 0.05 * BenchMix_Noise(track, i, c);
    if (BenchMix_IsSquare(track)) {
        // Near 0.5 kHz, a little apart per channel and track.
        const double f = (c ? 523.0 : 441.0) + track;
        return std::fmod(static_cast<double>(i) * f / rate, 1.0) < 0.5 ? 0.04 : -0.04;
    }
    double t = static_cast<double>(i) / rate;
    double f = 110.0 * (1 + track) + 37.0 * c;
    return 0.03 * std::sin(2 * pi * f * t + track) + 0.02 * std::sin(2 * pi * (f * 2.7 + 11) * t + c);
}

inline std::wstring BenchMix_InputPath(const std::wstring& folder, int track)
{
    wchar_t name[32];
    swprintf(name, 32, L"\\src%02d.wav", track);
    return folder + name;
}

// Writes a track's input, unless a file of its size is there already.
inline bool BenchMix_WriteInput(const std::wstring& path, int track, uint32_t rate, uint16_t channels, uint32_t frames)
{
    WIN32_FILE_ATTRIBUTE_DATA a;
    std::vector<uint8_t> h = Bench_WavHeader(rate, channels, 16, frames);
    const size_t frameBytes = 2u * channels;
    if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &a) && a.nFileSizeHigh == 0 &&
        a.nFileSizeLow == h.size() + static_cast<size_t>(frames) * frameBytes)
        return true;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    bool ok = Bench_WriteAll(f, h.data(), h.size());
    std::vector<int16_t> block(2 * 65536);
    for (uint32_t at = 0; ok && at < frames; at += 65536) {
        uint32_t n = frames - at < 65536 ? frames - at : 65536;
        for (uint32_t i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                block[channels * i + c] = Bench_ToPcm16(BenchMix_Signal(track, at + i, c, rate));
        ok = Bench_WriteAll(f, block.data(), n * frameBytes);
    }
    CloseHandle(f);
    return ok;
}

// Every track's input of seconds, in the folder.
inline bool BenchMix_WriteInputs(const std::wstring& folder, uint32_t seconds)
{
    for (int i = 0; i < kBenchMixTracks; ++i)
        if (!BenchMix_WriteInput(BenchMix_InputPath(folder, i), i, BenchMix_RateOf(i), BenchMix_ChannelsOf(i),
                                 BenchMix_RateOf(i) * seconds)) {
            std::printf("could not write %ls\n", BenchMix_InputPath(folder, i).c_str());
            return false;
        }
    return true;
}

// The largest difference of two 16-bit WAV files in steps, printed; 1 when their lengths differ.
inline int BenchMix_Compare(const wchar_t* a, const wchar_t* b, int* largest = nullptr)
{
    std::vector<int16_t> x = Bench_ReadPcm16(a), y = Bench_ReadPcm16(b);
    if (x.empty() || x.size() != y.size()) {
        std::printf("compare: lengths differ (%u and %u samples)\n", static_cast<unsigned>(x.size()),
                    static_cast<unsigned>(y.size()));
        return 1;
    }
    int worst = 0;
    size_t over = 0;
    double squares = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        int d = std::abs(x[i] - y[i]);
        worst = std::max(worst, d);
        over += d > 1;
        squares += static_cast<double>(d) * d;
    }
    std::printf("max_difference_lsb %d\n", worst);
    std::printf("rms_difference_lsb %.3f\n", std::sqrt(squares / static_cast<double>(x.size())));
    std::printf("samples_over_1_lsb %u of %u\n", static_cast<unsigned>(over), static_cast<unsigned>(x.size()));
    if (largest)
        *largest = worst;
    return 0;
}

class CBenchMixEngine {
public:
    CBenchMixEngine() { m_ok = Bench_StartAudioEngine(); }
    ~CBenchMixEngine()
    {
        g_CurrentProject = nullptr;
        if (project)
            Project_Destroy(project);
        AudioEngine_Shutdown();
        Model_SetHooks(nullptr);
    }
    // The mixer as a project opens it: no buses, no effects.
    bool Ok()
    {
        if (!m_ok)
            return false;
        INKMixer* mixer = nullptr;
        if (FAILED(Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer))) || !mixer)
            return false;
        mixer->SetBusCount(0, 0);
        mixer->Release();
        return true;
    }
    tPROJECT* project = nullptr;

private:
    bool m_ok = false;
};

inline tMEDIA* BenchMix_Open(tPROJECT* p, const std::wstring& path)
{
    tMEDIA* m = nullptr;
    int32_t added = 0;
    return NK_SUCCEEDED(MediaPool_FindOrOpen(&p->mediaPool, path.c_str(), &m, 0, &added)) ? m : nullptr;
}

inline tEVENT* BenchMix_AddEvent(tPROJECT* p, tTRACK* t, tMEDIA* m, int64_t start, int64_t length, int64_t offset)
{
    tEVENT* e = nullptr;
    if (NK_FAILED(Event_CreateEmpty(&e, p, t, start, length)))
        return nullptr;
    tTAKE source{};
    source.nOffset = offset;
    source.nLength = length;
    if (NK_FAILED(Event_AddTake(p, e, m, &source, 0, 1, 1)))
        return nullptr;
    e->dwFlags &= ~EVF_LOOP;
    return e;
}

// Track i of the project in a pan law: its input as one event of seconds from 0, with the track's
// volume, pan, event gain and 2 s linear fades; null when it cannot be made.
inline tEVENT* BenchMix_AddTrack(tPROJECT* p, const std::wstring& folder, int i, uint32_t seconds, int32_t law)
{
    tMEDIA* m = BenchMix_Open(p, BenchMix_InputPath(folder, i));
    tTRACK* t = nullptr;
    if (!m || NK_FAILED(Track_Create(&t, p, TRACKTYPE_AUDIO, -1, nullptr))) {
        std::printf("could not open %ls\n", BenchMix_InputPath(folder, i).c_str());
        return nullptr;
    }
    t->block.audio.fVolume = static_cast<float>(BenchMix_VolumeOf(i));
    t->block.audio.fPan[0] = BenchMix_PanOf(i);
    t->block.audio.nPanType = law;
    tEVENT* e = BenchMix_AddEvent(p, t, m, 0, static_cast<int64_t>(seconds) * kBenchMixUnit, 0);
    if (!e)
        return nullptr;
    Event_EditFades(e)->fGain = static_cast<float>(BenchMix_EventGainOf(i));
    Event_EditFades(e)->nFadeIn = Event_EditFades(e)->nFadeOut = 2 * kBenchMixUnit;
    Event_EditFades(e)->nFadeInCurve = Event_EditFades(e)->nFadeOutCurve = ENVCURVE_LINEAR;
    TrackSegments_Build(t, 0);
    return e;
}
