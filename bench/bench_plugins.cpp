// Times the plug-in catalogue and a long chain: building, saving and loading a folder tree of 500
// audio and 300 video entries in the plug-in store, and running 32 gain plug-ins in one track's chain
// over a minute of stereo audio at 48 kHz in blocks of 512 frames (the share of real time it takes),
// called directly and through the track render path's guarded chain step.
// The tree's entries are folders, since only enumerated plug-ins load back as plug-ins.
#include "bench/bench_clock.h"
#include <windows.h>

#include "audio/engine/track_fx.h"
#include "model/project.h"
#include "model/track.h"
#include "model/track_fx.h"
#include "nkmetric.h"
#include "nkplugin.h"
#include "plugins/catalog/plugin_catalog.h"
#include "plugins/catalog/plugin_tree.h"

#include <cstdio>
#include <cwchar>
#include <vector>

namespace {

const wchar_t kRoot[] = L"Tovin Bench";
const wchar_t kSub[] = L"Plug-In Catalog";
constexpr uint32_t kVersion = 0x5000086;

void Fill(tPLUGINNODE* folder, int count, uint32_t flags, const wchar_t* prefix)
{
    for (int i = 0; i < count; ++i) {
        tPLUGININFO info{};
        std::swprintf(info.szName, 260, L"%ls %d", prefix, i);
        info.dwFlags = flags;
        PlugInTree_AddNumberedNode(folder, &info);
    }
}

int Count(const tPLUGINNODE* n)
{
    int c = 1;
    for (int32_t i = 0; i < PlugInTree_GetChildCount(n); ++i)
        c += Count(PlugInTree_GetChild(n, i));
    return c;
}

} // namespace

int main()
{
    NkMetric_DeleteStore(kRoot, kVersion, kSub);
    HNKMETRIC store = nullptr;
    if (NkMetric_Open(&store, kRoot, kVersion, kSub) != 0)
        return 1;
    PlugInStore_Set(store);
    EnumeratePlugIns();

    double t0 = Now();
    tPLUGINNODE* root = CreatePlugInTree(1);
    tPLUGININFO folder{};
    folder.dwFlags = PIF_FOLDER | PIF_ORGANISABLE;
    std::wcscpy(folder.szName, L"Bench");
    tPLUGINNODE* audio = PlugInTree_AddNumberedNode(PlugInTree_FindAudioFolder(root), &folder);
    folder.dwFlags |= PIF_VIDEO;
    tPLUGINNODE* video = PlugInTree_AddNumberedNode(PlugInTree_FindVideoFolder(root), &folder);
    Fill(audio, 500, PIF_FOLDER | PIF_ORGANISABLE, L"Audio FX");
    Fill(video, 300, PIF_FOLDER | PIF_ORGANISABLE | PIF_VIDEO, L"Video FX");
    double t1 = Now();
    NKRESULT saved = SavePlugInTree(root);
    double t2 = Now();
    int nodes = Count(root);
    PlugInTree_Free(root);
    double t3 = Now();
    root = CreatePlugInTree(0);
    double t4 = Now();
    int loaded = root ? Count(root) : 0;
    PlugInTree_Free(root);
    std::printf("plug-in tree: %d nodes, build %.1f ms, save %.1f ms (0x%08lX), load %.1f ms (%d nodes)\n", nodes,
                (t1 - t0) * 1e3, (t2 - t1) * 1e3, static_cast<unsigned long>(saved), (t4 - t3) * 1e3, loaded);

    constexpr int kPlugIns = 32, kRate = 48000, kBlock = 512, kChannels = 2, kSeconds = 60;
    std::vector<INkTrackPlugIn*> chain;
    for (int i = 0; i < kPlugIns; ++i) {
        void* p = nullptr;
        if (NkPlugIn_Create(&CLSID_NkGainPlugIn, &IID_INkTrackPlugIn, &p) == 0)
            chain.push_back(static_cast<INkTrackPlugIn*>(p));
    }
    std::vector<float> block(kBlock * kChannels, 0.25f);
    int blocks = kRate * kSeconds / kBlock;
    double c0 = Now();
    for (int b = 0; b < blocks; ++b)
        for (INkTrackPlugIn* p : chain)
            p->Process(block.data(), kBlock, kChannels);
    double c1 = Now();
    for (INkTrackPlugIn* p : chain)
        p->Release();
    double audioSeconds = static_cast<double>(blocks) * kBlock / kRate;
    std::printf("chain of %d gains: %.1f ms for %.0f s of stereo audio, %.4f%% of real time (%.2f us a block)\n",
                static_cast<int>(chain.size()), (c1 - c0) * 1e3, audioSeconds, (c1 - c0) / audioSeconds * 100.0,
                (c1 - c0) / blocks * 1e6);

    // The same chain in a track, through the engine's chain step (each call guarded, the block kept).
    tPROJECT* project = Project_Create();
    tTRACK* track = nullptr;
    if (project && Track_Create(&track, project, TRACKTYPE_AUDIO, -1, nullptr) == NK_S_OK && track) {
        for (int i = 0; i < kPlugIns; ++i)
            TrackFx_AddByClsid(track, CLSID_NkGainPlugIn);
        TrackAudio_BuildFxGraph(project, track, nullptr, 1, 0, 0);
        double e0 = Now();
        for (int b = 0; b < blocks; ++b)
            TrackFx_ProcessBlock(nullptr, track, static_cast<int64_t>(b) * kBlock, block.data(), kBlock, 0);
        double e1 = Now();
        TrackAudio_BuildFxGraph(project, track, nullptr, 0, 0, 0);
        std::printf("the track's guarded chain step with %d gains: %.1f ms, %.4f%% of real time (%.2f us a block, "
                    "%.2fx the direct calls)\n",
                    TrackFx_GetCount(track), (e1 - e0) * 1e3, (e1 - e0) / audioSeconds * 100.0, (e1 - e0) / blocks * 1e6,
                    (c1 - c0) > 0 ? (e1 - e0) / (c1 - c0) : 0.0);
    }
    if (project)
        Project_Destroy(project);

    FreePlugInLists();
    PlugInStore_Set(nullptr);
    NkMetric_Close(store);
    NkMetric_DeleteStore(kRoot, kVersion, kSub);
    return 0;
}
