// Burning a 74-minute audio CD layout of 20 tracks to a disc image, and extracting every track of
// it again: the seconds each takes and the bytes written (scripts/bench.sh puts them next to cp of
// the same bytes).
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "nkcd.h"
#include "nklist.h"

namespace {

const int kTracks = 20;
// 74 minutes of 60 seconds at 75 sectors a second: 333,000.
const uint32_t kSectors = 74 * 60 * 75;

// iface has to stay the first member: the functions below get a pointer to it and cast it back to
// the whole struct. Both counts are in stereo samples.
struct tSOURCE {
    INkCDAudioSource iface;
    int64_t frames, at;
};

HRESULT STDMETHODCALLTYPE Query(INkCDAudioSource*, const IID*, void**) { return E_NOTIMPL; }
// Serves as AddRef and Release alike: the source lives on wmain's stack, so no count decides its
// lifetime.
ULONG STDMETHODCALLTYPE Ref(INkCDAudioSource*) { return 1; }
int32_t STDMETHODCALLTYPE Nothing(INkCDAudioSource*) { return 0; }
int32_t STDMETHODCALLTYPE Read(INkCDAudioSource* s, void* buffer, uint32_t wanted, uint32_t* got)
{
    auto* t = reinterpret_cast<tSOURCE*>(s);
    // Cut to what is left; at the end this gives 0 samples and still returns success.
    const int64_t n = std::min<int64_t>(wanted, t->frames - t->at);
    auto* p = static_cast<int16_t*>(buffer);
    for (int64_t i = 0; i < n; ++i) {
        // The value depends only on the position, so the size of the reads doesn't change the
        // audio. It wraps at 16 bits: position 5000 gives 35000, stored as -30536, on the left and
        // 65000, stored as -536, on the right.
        p[2 * i] = static_cast<int16_t>((t->at + i) * 7);
        p[2 * i + 1] = static_cast<int16_t>((t->at + i) * 13);
    }
    t->at += n;
    *got = static_cast<uint32_t>(n);
    return 0;
}
const WAVEFORMATEX* STDMETHODCALLTYPE Format(INkCDAudioSource*) { return nullptr; }
int64_t STDMETHODCALLTYPE Length(INkCDAudioSource* s) { return reinterpret_cast<tSOURCE*>(s)->frames; }
int32_t STDMETHODCALLTYPE Loop(INkCDAudioSource*, int32_t) { return 0; }
// Filled by position, so the order has to follow the interface's table.
const INkCDAudioSourceVtbl kOps = {Query, Ref, Ref, Nothing, Read, Nothing, Format, Length, Loop};

double Seconds(std::chrono::steady_clock::time_point a)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        fwprintf(stderr, L"usage: bench_cdburn <folder>\n");
        return 2;
    }
    const std::wstring folder = argv[1];
    const std::wstring cue = folder + L"\\burn.cue";
    // A sector holds 588 stereo samples (44100 / 75), so the source is as long as the whole disc.
    tSOURCE src{{&kOps}, int64_t(kSectors) * 588, 0};
    std::vector<tNKCDLAYOUTENTRY> entries;
    // Whole sectors only: 332,850 / 20 gives 16,642, and the 10 left over stay out of the layout.
    const uint32_t each = (kSectors - 150) / kTracks;
    for (int i = 0; i < kTracks; ++i) {
        tNKCDLAYOUTENTRY e = {};
        const uint32_t start = 150 + i * each;
        // Sectors to units of 100 ns. Sector 150 is 2 s, so 20,000,001. The extra unit keeps a
        // position that rounds down from falling before its sector: sector 16,792 is
        // 2,238,933,333.33 units and becomes 2,238,933,334.
        e.nPosition = static_cast<int64_t>(static_cast<double>(start) * 588 / 44100.0 * 1e7 + 0.5) + 1;
        e.nLength = static_cast<int64_t>(static_cast<double>(each) * 588 / 44100.0 * 1e7 + 0.5);
        e.wFlags = 1;
        entries.push_back(e);
    }
    tNKLIST* list = nullptr;
    NkList_CreateExZ(&list, sizeof(tNKCDLAYOUTENTRY), 0, 16, 0, 0, nullptr, nullptr);
    NkList_InsertList(list, -1, entries.data(), static_cast<int32_t>(entries.size()));
    tNKDAOXBURN burn = {};
    burn.pSource = &src.iface;
    burn.pEntries = list;
    burn.nFirstTrack = 1;
    burn.bStrictRedBook = 1;
    wchar_t why[512] = {};
    auto t0 = std::chrono::steady_clock::now();
    const int32_t r = NkCd_WriteDaoImage(&burn, cue.c_str(), nullptr, nullptr, why, 512);
    // Read before the list is destroyed, so only the burn is timed.
    const double burnSeconds = Seconds(t0);
    NkList_Destroy(list);
    if (r != 0) {
        fwprintf(stderr, L"burn failed 0x%08X: %ls\n", static_cast<unsigned>(r), why);
        return 1;
    }
    tCDRTOC toc = {};
    // Checks the image before the extraction relies on it: the cue sheet has to parse and end at
    // track 20.
    if (NkCd_ReadCueSheet(cue.c_str(), &toc, why, 512) != 0 || toc.nLast != kTracks) {
        fwprintf(stderr, L"the image does not read back: %ls\n", why);
        return 1;
    }
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kTracks; ++i) {
        const std::wstring wav = folder + L"\\track" + std::to_wstring(i + 1) + L".wav";
        // Tracks are passed counting from 0, while the file names count from 1.
        if (NkCd_ExtractTrack(nullptr, cue.c_str(), i, wav.c_str(), nullptr, nullptr) != 0) {
            fwprintf(stderr, L"extracting track %d failed\n", i + 1);
            return 1;
        }
    }
    const double extractSeconds = Seconds(t0);
    printf("burn_seconds %.3f\n", burnSeconds);
    // Worked out from the layout, not measured on the disk: 332,990 sectors of 2352 bytes (588
    // samples of 4 bytes) make 783,192,480.
    printf("burn_bytes %llu\n", static_cast<unsigned long long>(150 + each * kTracks) * 2352ull);
    printf("extract_seconds %.3f\n", extractSeconds);
    return 0;
}
