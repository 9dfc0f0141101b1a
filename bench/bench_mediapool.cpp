// The Media Pool of 10,000 media: the items filled from the project's pool and the list sorted by
// name, as opening the window does; the first sort by size, which reads every file's size first (one
// folder listing); then the list sorted by each column in turn, as a header click does (best of
// three runs each). The mark is 100 ms for the open and for each sort.
#include "bench/bench_clock.h"
#include "bench/bench_media.h"
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "include/prefs.h"
#include "mediapool/pool_items.h"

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
    Project_Destroy(project);
    return 0;
}
