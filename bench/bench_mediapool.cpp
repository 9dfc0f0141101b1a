// The Media Pool of 10,000 media: the items filled from the project's pool and the list sorted by
// name, as opening the window does; the first sort by size, which reads every file's size first (one
// folder listing); then the list sorted by each column in turn, as a header click does (best of
// three runs each). The mark is 100 ms for the open and for each sort. Then a page of 40 thumbnails
// drawn from still images of 640 x 480 into an empty cache, as the thumbnail view's first paint
// does; the mark is a second.
#include "bench/bench_clock.h"
#include "bench/bench_media.h"
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "include/prefs.h"
#include "mediapool/pool_items.h"
#include "mediapool/pool_thumbs.h"
#include "media/media.h"

namespace {

constexpr int kMedia = 10000;

using tITEMS = std::vector<std::unique_ptr<tPOOLITEM>>;

void Sort(tITEMS& items, const tPOOLSORT& sort)
{
    std::vector<tPOOLITEM*> all;
    for (const auto& item : items)
        all.push_back(item.get());
    PoolItems_PrepareSort(all, &sort);
    std::stable_sort(items.begin(), items.end(), [&sort](const auto& a, const auto& b) {
        return PoolSort_Compare(&sort, a.get(), b.get()) < 0;
    });
}

// A 24-bit picture of gradients, so that every thumbnail has something to scale.
void WriteStill(const std::wstring& path, int width, int height, int seed)
{
    const int stride = (width * 3 + 3) & ~3;
    std::vector<uint8_t> pixels(static_cast<size_t>(stride) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[static_cast<size_t>(y) * stride + x * 3];
            p[0] = static_cast<uint8_t>(x + seed);
            p[1] = static_cast<uint8_t>(y * 2);
            p[2] = static_cast<uint8_t>((x + y) / 3 + seed * 7);
        }
    BITMAPINFOHEADER bi = {sizeof bi, width, height, 1, 24, BI_RGB, static_cast<DWORD>(pixels.size()), 0, 0, 0, 0};
    BITMAPFILEHEADER fh = {};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof bi;
    fh.bfSize = fh.bfOffBits + static_cast<DWORD>(pixels.size());
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD done = 0;
    WriteFile(f, &fh, sizeof fh, &done, nullptr);
    WriteFile(f, &bi, sizeof bi, &done, nullptr);
    WriteFile(f, pixels.data(), static_cast<DWORD>(pixels.size()), &done, nullptr);
    CloseHandle(f);
}

} // namespace

int main()
{
    g_Prefs = g_DefaultPrefs;
    MediaPool_GetAppPool();
    tPROJECT* project = Project_Create();
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"tovin_bench_pool";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::vector<tMEDIA*> media = OpenSilentClips(project, folder, kMedia, 800, true);
    std::printf("bench_mediapool: %zu media in the pool\n", media.size());

    double open = 1e30;
    tITEMS items;
    for (int run = 0; run < 3; ++run) {
        const double t0 = Now();
        items.clear();
        items.reserve(media.size());   // fresh items: nothing read of their files yet
        for (tMEDIA* m : media) {
            auto item = std::make_unique<tPOOLITEM>();
            PoolItem_Fill(item.get(), m, project);
            items.push_back(std::move(item));
        }
        tPOOLSORT sort;
        Sort(items, sort);
        open = std::min(open, Now() - t0);
    }
    std::printf("%-24s %8.1f ms%s\n", "open (fill + by name)", open * 1000, open <= 0.1 ? "" : "  over 100 ms");
    // The first sort by size reads every file's size (one folder listing) before it sorts.
    {
        tPOOLSORT sort;
        PoolSort_SetColumn(&sort, POOLCOL_SIZE, true);
        const double t0 = Now();
        Sort(items, sort);
        const double first = Now() - t0;
        std::printf("%-24s %8.1f ms%s\n", "first sort by size", first * 1000, first <= 0.1 ? "" : "  over 100 ms");
    }
    double worst = 0;
    for (int32_t column = 0; column < POOLCOL_COUNT; ++column) {
        double best = 1e30;
        for (int run = 0; run < 3; ++run) {
            tPOOLSORT sort;
            PoolSort_SetColumn(&sort, column, run != 1);
            const double t0 = Now();
            Sort(items, sort);
            best = std::min(best, Now() - t0);
        }
        worst = std::max(worst, best);
        std::printf("sort by column %-9d %8.1f ms%s\n", column, best * 1000, best <= 0.1 ? "" : "  over 100 ms");
    }
    std::printf("slowest sort %.1f ms\n", worst * 1000);
    items.clear();
    // A page of thumbnails into an empty cache.
    std::vector<tMEDIA*> stills;
    for (int i = 0; i < 40; ++i) {
        const std::wstring path = folder + L"\\still" + std::to_wstring(i) + L".bmp";
        WriteStill(path, 640, 480, i);
        tMEDIA* m = nullptr;
        if (NK_SUCCEEDED(MediaPool_FindOrOpen(&project->mediaPool, path.c_str(), &m, 0, nullptr)) && m)
            stills.push_back(m);
    }
    double page = 1e30, first = 0;
    int drawn = 0;
    for (int run = 0; run < 3; ++run) {
        tPOOLTHUMBCACHE cache;
        PoolThumbCache_Init(&cache);
        cache.paintCounter = 1;
        const uint8_t background[4] = {255, 255, 255, 255};
        drawn = 0;
        const double t0 = Now();
        for (tMEDIA* m : stills) {
            BITMAPINFOHEADER* dib = nullptr;
            RECT r = {};
            drawn += NK_SUCCEEDED(PoolThumbCache_Get(&cache, m, &dib, 96, 96, background, &r)) ? 1 : 0;
        }
        page = std::min(page, Now() - t0);
        if (run == 0)
            first = Now() - t0;   // the files read for the first time
        PoolThumbCache_Destroy(&cache);
    }
    std::printf("%-24s %8.1f ms, first %.1f ms (%d of %zu drawn)%s\n", "a page of 40 thumbnails", page * 1000,
                first * 1000, drawn, stills.size(), first <= 1.0 ? "" : "  over a second");
    Project_Destroy(project);
    return 0;
}
