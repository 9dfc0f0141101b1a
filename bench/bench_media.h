// Media the timing programs put in a project's pool: numbered silent clips in one folder.
#pragma once

#include "bench/bench_clock.h"
#include "bench/bench_files.h"
#include "media/media.h"
#include "model/project.h"
#include "persist/media_open.h"

#include <cwchar>
#include <string>
#include <thread>
#include <vector>

// The path of the numbered clip in the folder.
inline std::wstring SilentClipPath(const std::wstring& folder, int i)
{
    wchar_t name[64];
    swprintf(name, 64, L"\\clip%04d.wav", i);
    return folder + name;
}

// Writes clip0000.wav .. in the folder (only the missing ones when asked) and opens each into the
// project's pool.
inline std::vector<tMEDIA*> OpenSilentClips(tPROJECT* project, const std::wstring& folder, int count,
                                            uint32_t frames, bool keepExisting = false)
{
    std::vector<tMEDIA*> media;
    for (int i = 0; i < count; ++i) {
        const std::wstring path = SilentClipPath(folder, i);
        if (!keepExisting || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
            WriteSilentWav(path, frames);
        tMEDIA* m = nullptr;
        MediaPool_FindOrOpen(&project->mediaPool, path.c_str(), &m, 0, nullptr);
        media.push_back(m);
    }
    return media;
}

// Seconds to run step(0) .. step(count - 1) on as many threads as a project's open uses for its
// media (this one among them), each taking the next index.
template <class F> double Bench_OnMediaThreads(int count, F step)
{
    volatile LONG next = 0;
    auto work = [&] {
        for (LONG i; (i = InterlockedIncrement(&next) - 1) < count;)
            step(static_cast<int>(i));
    };
    const int threads = CMediaListOpener::s_MaxThreads > 0 ? CMediaListOpener::s_MaxThreads : 1;
    const double t0 = Now();
    std::vector<std::thread> helpers;
    for (int k = 1; k < threads; ++k)
        helpers.emplace_back(work);
    work();
    for (std::thread& t : helpers)
        t.join();
    return Now() - t0;
}

// Seconds to open the folder's first count clips and read the first 4 KB of each, the part their
// reader parses, on as many threads as a project's open uses for its media: the reads an open of
// a project of those media cannot do without. The handles stay open until the clock stops, as the
// opened media's do.
inline double Bench_PlainMediaReads(const std::wstring& folder, int count)
{
    std::vector<HANDLE> handles(count, INVALID_HANDLE_VALUE);
    const double s = Bench_OnMediaThreads(count, [&](int i) {
        uint8_t head[4096];
        HANDLE h = CreateFileW(SilentClipPath(folder, i).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD got = 0;
        if (h != INVALID_HANDLE_VALUE)
            ReadFile(h, head, sizeof head, &got, nullptr);
        handles[i] = h;
    });
    for (HANDLE h : handles)
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    return s;
}
