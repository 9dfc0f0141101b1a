// Render to New Track next to the offline mixdown of the same range, in one run: 60 s of the
// 32-track project of the mixdown benchmark (half mono, half of the media at 44.1 kHz in a 48 kHz
// render, every track with its own volume, pan, event gain and fades). The new track's render goes
// the command's road after its dialog: the request for a 48 kHz 16-bit stereo WAV, the render job,
// the file opened as a new track at the render's start in one undo step. The mixdown is the
// engine's render of the range to a WAV file. Rounds alternate the two; each new track is undone
// after its round. The new track's file must hold the mixdown's samples.
//   bench_newtrack.exe <folder>   writes its inputs and outputs there and deletes them at the end
#include "bench/bench_clock.h"
#include "bench/bench_mix_project.h"
#include "bench/bench_render_setup.h"
#include "bench/bench_sampler.h"
#include "bench/bench_trackview.h"
#include "bench/bench_wav.h"
#include <windows.h>

#include "audio/engine/render_file.h"
#include "audio/mix/audio_pan.h"
#include "model/project_media.h"
#include "persist/undo_buffer.h"
#include "render/render_request.h"
#include "render/render_job.h"
#include "timeline/timeline.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const uint32_t kSeconds = 60;
const int kRounds = 5;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::wstring Numbered(const std::wstring& folder, const wchar_t* stem, int n)
{
    wchar_t name[64];
    swprintf(name, 64, L"\\%ls %d.wav", stem, n);
    return folder + name;
}

int32_t TrackCount(tPROJECT* p)
{
    return p->pTracks ? p->pTracks->nCount : 0;
}

// The offline mixdown of the range to a file.
bool Mixdown(tPROJECT* p, const std::wstring& out)
{
    tAUDIORENDERREQUEST q = {0, static_cast<int64_t>(kSeconds) * kBenchMixUnit, kBenchMixRate, 2, 16, 0, out.c_str(), 0, 0};
    uint32_t status = 0;
    const NKRESULT hr = AudioRender_ToWave(p, &q, &status);
    if (NK_FAILED(hr) || status) {
        std::printf("the mixdown failed: 0x%08lx status %u\n", static_cast<unsigned long>(hr), status);
        return false;
    }
    return true;
}

// Render to New Track of the range into out, as the command goes on once its dialog is accepted.
bool NewTrack(tPROJECT* p, const std::wstring& out)
{
    tRENDERREQUEST r = {};
    NKRESULT hr = RenderRequest_BuildForTemplate(&r, p, out.c_str(), L"wav", L"48,000 Hz, 16 Bit, Stereo, PCM", 0,
                                                 static_cast<int64_t>(kSeconds) * kBenchMixUnit);
    if (NK_SUCCEEDED(hr) && hr != NK_S_NOTHINGTORENDER) {
        r.bNewTracks = 1;
        hr = RenderJob_Queue(p, &r);
    } else {
        RenderRequest_Free(&r);
    }
    if (NK_FAILED(hr)) {
        std::printf("render to new track failed: 0x%08lx\n", static_cast<unsigned long>(hr));
        return false;
    }
    return true;
}

// The new track's event plays the file from the render's start.
bool CheckNewTrack(tPROJECT* p, const std::wstring& out)
{
    if (TrackCount(p) != kBenchMixTracks + 1) {
        std::printf("the project has %d tracks after the render, not %d\n", TrackCount(p), kBenchMixTracks + 1);
        return false;
    }
    // Wherever the new track went (the end, or the top with the preference set).
    for (int32_t i = 0; i < TrackCount(p); ++i) {
        tTRACK* t = static_cast<tTRACK**>(p->pTracks->pItems)[i];
        const tEVENT* e = t && t->pEvents && t->pEvents->nCount == 1 ? static_cast<tEVENT**>(t->pEvents->pItems)[0] : nullptr;
        if (e && e->pActiveTake && e->pActiveTake->pMedia && !_wcsicmp(e->pActiveTake->pMedia->szPath, out.c_str())) {
            if (e->nStart == 0)
                return true;
            std::printf("the new track's event starts at %lld, not 0\n", static_cast<long long>(e->nStart));
            return false;
        }
    }
    std::printf("no track plays %ls\n", out.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::printf("usage: bench_newtrack <folder>\n");
        return 2;
    }
    const std::wstring folder = Bench_Wide(argv[1]);
    CreateDirectoryW(folder.c_str(), nullptr);
    if (!BenchMix_WriteInputs(folder, kSeconds) || !Bench_StartRenderEngines())
        return 1;
    int status = 1;
    std::vector<std::wstring> made;
    {
        INKMixer* mixer = nullptr;
        if (SUCCEEDED(Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer))) && mixer) {
            mixer->SetBusCount(0, 0);
            mixer->Release();
        }
        tPROJECT* p = Project_Create();
        g_CurrentProject = p;
        p->audio.dwSampleRate = kBenchMixRate;
        p->audio.dwBitsPerSample = 16;
        bool ok = true;
        for (int i = 0; ok && i < kBenchMixTracks; ++i)
            ok = BenchMix_AddTrack(p, folder, i, kSeconds, PANTYPE_CONSTANTPOWER) != nullptr;
        ok = ok && NK_SUCCEEDED(Project_UpdateLength(p, 1, 0));
        // The timeline the new track joins.
        HWND wnd = nullptr;
        tTRACKVIEW* view = ok ? BenchView_Create(p, 2 * kSeconds * kBenchMixUnit, kSeconds * kBenchMixUnit, 800, 600, &wnd)
                              : nullptr;
        g_MainTrackView = view;
        std::vector<double> mix, track;
        int worst = -1;
        CBenchSampler sampler;   // with TOVIN_BENCH_SAMPLES set: where the rounds spend their time
        sampler.Pause();
        // A first round of each that is not counted: the media open and cached as for the others.
        for (int round = 0; ok && view && round <= kRounds; ++round) {
            const std::wstring mixed = Numbered(folder, L"mixdown", round);
            const std::wstring rendered = Numbered(folder, L"New track", round + 1);
            made.push_back(mixed);
            made.push_back(rendered);
            for (int k = 0; ok && k < 2; ++k) {
                const bool mixFirst = round % 2 == 0;
                const bool doMix = (k == 0) == mixFirst;
                sampler.Resume();
                const double t0 = Now();
                ok = doMix ? Mixdown(p, mixed) : NewTrack(p, rendered);
                const double s = Now() - t0;
                sampler.Pause();
                BenchView_Pump();
                if (ok && round > 0)
                    (doMix ? mix : track).push_back(s);
            }
            ok = ok && CheckNewTrack(p, rendered);
            if (ok && round == 0) {
                std::printf("new track against the mixdown: ");
                ok = BenchMix_Compare(rendered.c_str(), mixed.c_str(), &worst) == 0;
            }
            // The next round renders the 32 tracks again.
            if (ok && NK_FAILED(UndoHistory_Run(p, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr))) {
                std::printf("the new track could not be undone\n");
                ok = false;
            }
            if (ok && TrackCount(p) != kBenchMixTracks) {
                std::printf("undo left %d tracks\n", TrackCount(p));
                ok = false;
            }
            BenchView_Pump();
        }
        sampler.Finish();
        g_MainTrackView = nullptr;
        if (wnd)
            DestroyWindow(wnd);
        delete view;
        g_CurrentProject = nullptr;
        Project_Destroy(p);
        if (ok) {
            std::printf("%d tracks of %u s (half mono, half 44.1 kHz media) to 48 kHz 16-bit stereo WAV, %d rounds "
                        "each, alternated\n",
                        kBenchMixTracks, kSeconds, kRounds);
            std::printf("rounds: mixdown");
            for (double s : mix)
                std::printf(" %.3f", s);
            std::printf(" s; render to new track");
            for (double s : track)
                std::printf(" %.3f", s);
            std::printf(" s\n");
            const double m = Median(mix), t = Median(track);
            std::printf("medians: offline mixdown %.3f s; render to new track %.3f s; ratio %.2fx (goal at most 1.2x)\n",
                        m, t, t / m);
            std::printf("largest difference of the new track's file from the mixdown: %d LSB\n", worst);
            std::printf("newtrack_ratio %.3f\n", t / m);
            status = worst == 0 ? 0 : 1;
        }
    }
    AudioEngine_Shutdown();
    Model_SetHooks(nullptr);
    VideoCtx_SetHooks(nullptr);
    for (const std::wstring& f : made)
        DeleteFileW(f.c_str());
    for (int i = 0; i < kBenchMixTracks; ++i)
        DeleteFileW(BenchMix_InputPath(folder, i).c_str());
    return status;
}
