// Save As with trimmed copies of a project whose events use parts of large media: six 16-bit
// stereo 48 kHz WAV files, each used by two events (a quarter and a fifth of it) on a track of its
// own, saved with 1 s handles. scripts/bench.sh sets the media's size from the disk's free space,
// times `cp` of the copies' bytes in the same run and deletes everything.
//   bench_trimcopy.exe --make <folder> <megabytes>   writes the media (in all about that many MB)
//   bench_trimcopy.exe --save <folder> <out folder>  saves <out>\song.tov with trimmed copies of
//       the media into <out>, checks that each copy holds exactly its stretch with the handles, and
//       prints the save's time (inside the process) and the bytes the copies hold.
#include "bench/bench_clock.h"
#include "bench/bench_files.h"
#include "bench/bench_mix_project.h"
#include "bench/bench_render_setup.h"
#include "bench/bench_sampler.h"
#include "bench/bench_wav.h"
#include <windows.h>

#include "include/jobs.h"
#include "model/project.h"
#include "model/segments.h"
#include "model/track.h"
#include "shell/file_commands.h"
#include "shell/project_jobs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int kMedia = 6;
const uint32_t kRate = 48000;
const uint32_t kAlign = 4;
const int64_t kUnit = 10000000;
const int64_t kHandleFrames = kRate;   // 1 s each side

std::wstring MediaPath(const std::wstring& folder, int i)
{
    wchar_t name[32];
    swprintf(name, 32, L"\\take%d.wav", i);
    return folder + name;
}

// A sample every frame and channel has of its own, so that a stretch from the wrong place shows.
inline int16_t SampleAt(int media, int64_t frame, int channel)
{
    const uint32_t v = static_cast<uint32_t>(frame) * 2654435761u + static_cast<uint32_t>(media * 97 + channel) * 40503u;
    return static_cast<int16_t>(v >> 16);
}

uint32_t FramesOf(const std::wstring& path)
{
    const uint64_t bytes = FileSize(path);
    return bytes > 44 ? static_cast<uint32_t>((bytes - 44) / kAlign) : 0;
}

int Make(const std::wstring& folder, uint64_t megabytes)
{
    CreateDirectoryW(folder.c_str(), nullptr);
    const uint32_t frames = static_cast<uint32_t>(megabytes * 1048576 / kMedia / kAlign);
    std::vector<int16_t> block(2 * 262144);
    for (int m = 0; m < kMedia; ++m) {
        const std::wstring path = MediaPath(folder, m);
        HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (f == INVALID_HANDLE_VALUE) {
            std::printf("could not write %ls\n", path.c_str());
            return 1;
        }
        const std::vector<uint8_t> h = Bench_WavHeader(kRate, 2, 16, frames);
        bool ok = Bench_WriteAll(f, h.data(), h.size());
        for (uint32_t at = 0; ok && at < frames; at += 262144) {
            const uint32_t n = frames - at < 262144 ? frames - at : 262144;
            for (uint32_t i = 0; i < n; ++i) {
                block[2 * i] = SampleAt(m, at + i, 0);
                block[2 * i + 1] = SampleAt(m, at + i, 1);
            }
            ok = Bench_WriteAll(f, block.data(), static_cast<size_t>(n) * kAlign);
        }
        CloseHandle(f);
        if (!ok) {
            std::printf("could not write %ls\n", path.c_str());
            return 1;
        }
    }
    std::printf("media: %d WAV files of %.1f MB (%.1f min of 16-bit stereo 48 kHz each), %.2f GB in all\n", kMedia,
                (44.0 + static_cast<double>(frames) * kAlign) / 1048576, frames / 48000.0 / 60,
                kMedia * (44.0 + static_cast<double>(frames) * kAlign) / 1073741824);
    return 0;
}

// The two stretches each media's events use, in frames: [first, first + count).
struct tUSE {
    int64_t first, count;
};
void UsesOf(uint32_t frames, tUSE out[2])
{
    out[0] = {frames / 10, frames / 4};
    out[1] = {frames / 2 + frames / 20, frames / 5};
}

int64_t TimeOf(int64_t frames)
{
    return frames * kUnit / kRate;
}

// Compares a copy's data with the media's frames [first, first + count).
bool SameAsMedia(const std::wstring& copy, const std::wstring& media, int64_t first, int64_t count)
{
    HANDLE a = CreateFileW(copy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    HANDLE b = CreateFileW(media.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    bool same = a != INVALID_HANDLE_VALUE && b != INVALID_HANDLE_VALUE;
    // The copy's own header: its data chunk must be the stretch's size.
    std::vector<uint8_t> head(44);
    DWORD got = 0;
    same = same && ReadFile(a, head.data(), 44, &got, nullptr) && got == 44 && !std::memcmp(&head[36], "data", 4);
    uint32_t bytes = 0;
    if (same)
        std::memcpy(&bytes, &head[40], 4);
    same = same && bytes == static_cast<uint64_t>(count) * kAlign && FileSize(copy) == 44 + bytes;
    LARGE_INTEGER at;
    at.QuadPart = 44 + first * kAlign;
    same = same && SetFilePointerEx(b, at, nullptr, FILE_BEGIN);
    const size_t kChunk = 4 << 20;
    std::vector<uint8_t> x(kChunk), y(kChunk);
    for (uint64_t left = bytes; same && left;) {
        const DWORD n = static_cast<DWORD>(left < kChunk ? left : kChunk);
        DWORD ra = 0, rb = 0;
        same = ReadFile(a, x.data(), n, &ra, nullptr) && ReadFile(b, y.data(), n, &rb, nullptr) && ra == n && rb == n &&
               !std::memcmp(x.data(), y.data(), n);
        left -= n;
    }
    if (a != INVALID_HANDLE_VALUE)
        CloseHandle(a);
    if (b != INVALID_HANDLE_VALUE)
        CloseHandle(b);
    return same;
}

int Save(const std::wstring& folder, const std::wstring& out)
{
    CreateDirectoryW(out.c_str(), nullptr);
    if (!Bench_StartRenderEngines())
        return 1;
    g_Prefs.projectBackups = 0;
    tPROJECT* p = Project_Create();
    g_CurrentProject = p;
    p->audio.dwSampleRate = kRate;
    p->audio.dwBitsPerSample = 16;
    uint32_t frames[kMedia] = {};
    for (int m = 0; m < kMedia; ++m) {
        frames[m] = FramesOf(MediaPath(folder, m));
        tMEDIA* media = nullptr;
        tTRACK* t = nullptr;
        MediaPool_FindOrOpen(&p->mediaPool, MediaPath(folder, m).c_str(), &media, 0, nullptr);
        if (!frames[m] || !media || NK_FAILED(Track_Create(&t, p, TRACKTYPE_AUDIO, -1, nullptr))) {
            std::printf("could not open %ls\n", MediaPath(folder, m).c_str());
            return 1;
        }
        tUSE use[2];
        UsesOf(frames[m], use);
        int64_t at = 0;
        for (const tUSE& u : use) {
            if (!BenchMix_AddEvent(p, t, media, at, TimeOf(u.count), TimeOf(u.first))) {
                std::printf("the events could not be made\n");
                return 1;
            }
            at += TimeOf(u.count) + kUnit;
        }
        TrackSegments_Build(t, 0);
    }
    const std::wstring song = out + L"\\song.tov";
    CBenchSampler sampler;   // with TOVIN_BENCH_SAMPLES set: where the save spends its time
    const double t0 = Now();
    const NKRESULT hr = Cmd_SaveProjectTrimmed(p, song.c_str(), TimeOf(kHandleFrames), JOBCTX_SAVE);
    const double seconds = Now() - t0;
    sampler.Finish();
    g_CurrentProject = nullptr;
    Project_Destroy(p);
    AudioEngine_Shutdown();
    if (hr != NK_S_OK) {
        std::printf("the save failed: 0x%08lx\n", static_cast<unsigned long>(hr));
        return 1;
    }
    // Each stretch with its handles, named after its media and numbered in its media's order.
    uint64_t bytes = 0;
    int files = 0;
    for (int m = 0; m < kMedia; ++m) {
        tUSE use[2];
        UsesOf(frames[m], use);
        for (int k = 0; k < 2; ++k) {
            wchar_t name[40];
            swprintf(name, 40, L"\\take%d - %03d.wav", m, k);
            const int64_t first = use[k].first - kHandleFrames, count = use[k].count + 2 * kHandleFrames;
            if (!SameAsMedia(out + name, MediaPath(folder, m), first, count)) {
                std::printf("%ls does not hold frames %lld to %lld of its media\n", (out + name).c_str(),
                            static_cast<long long>(first), static_cast<long long>(first + count));
                return 1;
            }
            bytes += FileSize(out + name);
            ++files;
        }
    }
    std::printf("copies: %d files, %.1f MB, each exactly its stretch with 1 s handles\n", files, bytes / 1048576.0);
    std::printf("save_seconds %.3f\ncopy_bytes %llu\n", seconds, static_cast<unsigned long long>(bytes));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && !std::strcmp(argv[1], "--make"))
        return Make(Bench_Wide(argv[2]), std::strtoull(argv[3], nullptr, 10));
    if (argc == 4 && !std::strcmp(argv[1], "--save"))
        return Save(Bench_Wide(argv[2]), Bench_Wide(argv[3]));
    std::printf("usage: bench_trimcopy --make <folder> <megabytes> | --save <folder> <out folder>\n");
    return 2;
}
