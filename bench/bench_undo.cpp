// Records 10,000 edits (event moves, one transaction each) on a project of 100,000 events, then
// undoes and redoes them all, and prints the time per record, undo and redo step and the bytes of
// undo file per edit. Then times the block compressor on the first 1 MB of the project's saved
// image; with a path argument the image is written there for the script's gzip comparison.
// Arguments: [image path] [event count] [edit count].
#include "bench/bench_clock.h"
#include "bench/bench_files.h"
#include "bench/bench_media.h"
#include <windows.h>

#include "media/media.h"
#include "include/prefs.h"
#include "model/event.h"
#include "model/project.h"
#include "model/take.h"
#include "model/track.h"
#include "nkfile.h"
#include "persist/mem_stream.h"
#include "persist/persist.h"
#include "persist/undo_buffer.h"
#include "model/app_state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds a project in memory, drives it through the edit transaction and history calls, and checks
// each stage before printing its times. SumOfStarts is taken before the edits, after them, after
// the undo and after the redo, and the sums must match in pairs, so steps that moved nothing
// cannot pass as fast ones. The stages depend on their order: undo needs the records the edits
// left, redo needs what undo left, and the compressor packs the project as the redo left it.
constexpr int kTracks = 20;
constexpr int kMedia = 100;
// Model times count ten million to the second, 100 ns each, so the half-second events below are
// 5,000,000 long.
constexpr int64_t kSecond = 10000000;

// Returns a copy of the project's saved bytes, or an empty vector when the memory file cannot be
// made or the write fails. The copy is taken before NkFile_Detach because the data pointer belongs
// to the file.
std::vector<uint8_t> SaveToMemory(tPROJECT* p)
{
    HANDLE f = NkFile_CreateMemory(1 << 20);
    std::vector<uint8_t> out;
    if (!f)
        return out;
    if (NK_SUCCEEDED(ProjectFile_Write(f, nullptr, p, 0, nullptr))) {
        uint32_t size = 0;
        const uint8_t* data = NkFile_GetMemory(f, &size);
        out.assign(data, data + size);
    }
    NkFile_Detach(f);
    return out;
}

// A checksum of the event positions. Weighting each start by its place in the track makes order
// count too: starts 0 and 10 give 0*1 + 10*2 = 20, but 10 and 0 give 10.
int64_t SumOfStarts(tPROJECT* p)
{
    int64_t sum = 0;
    for (int t = 0; t < p->pTracks->nCount; ++t) {
        tTRACK* track = *static_cast<tTRACK**>(NkList_GetItemAddress(p->pTracks, t));
        for (int i = 0; i < Track_GetEventCount(track); ++i)
            sum += Track_GetEvent(track, i)->nStart * (i + 1);
    }
    return sum;
}

// The size of the stack's file, or 0 while the stack has no file behind it.
uint64_t StackBytes(tUNDOSTACK* s)
{
    int64_t size = 0;
    if (s->dwState & UNDOSTACKF_FILE)
        NkFile_GetSize(s->hFile, &size);
    return static_cast<uint64_t>(size);
}

} // namespace

int main(int argc, char** argv)
{
    const char* imagePath = argc > 1 ? argv[1] : nullptr;
    const int events = argc > 2 ? atoi(argv[2]) : 100000;
    const int edits = argc > 3 ? atoi(argv[3]) : 10000;
    g_Prefs = g_DefaultPrefs;
    g_UIThreadId = GetCurrentThreadId();
    MediaPool_GetAppPool();

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring folder = std::wstring(temp) + L"tovin_bench_undo";
    CreateDirectoryW(folder.c_str(), nullptr);

    tPROJECT* project = Project_Create();
    std::vector<tMEDIA*> media = OpenSilentClips(project, folder, kMedia, 4410);
    std::vector<tTRACK*> tracks;
    for (int t = 0; t < kTracks; ++t) {
        tTRACK* track = nullptr;
        Track_Create(&track, project, TRACKTYPE_AUDIO, -1, nullptr);
        tracks.push_back(track);
    }
    // Events go round the tracks, one per second on each: event 45 lands on track 5 at 2 s. Each
    // fills half of its second, which leaves a gap for the moves below.
    for (int i = 0; i < events; ++i) {
        tEVENT* e = nullptr;
        wchar_t name[32];
        swprintf(name, 32, L"Event %d", i);
        Event_Create(&e, project, tracks[i % kTracks], TRACKTYPE_AUDIO, static_cast<int64_t>(i / kTracks) * kSecond,
                     name, kSecond / 2);
        e->nLength = kSecond / 2;
        tTAKE source = {};
        source.nLength = kSecond / 2;
        Event_AddTake(project, e, media[i % kMedia], &source, 0, 1, 1);
    }
    Project_SetModified(project, 0);
    // The baseline for the undo check, so it has to be read before the first edit.
    const int64_t original = SumOfStarts(project);

    // Record: each edit moves one event by a quarter second, as a drag would.
    tUNDOBUFFER* u = Project_GetUndoManager(project);
    double t0 = Now();
    for (int i = 0; i < edits; ++i) {
        tTRACK* track = tracks[i % kTracks];
        // Spreads the edits over the track instead of walking it in order. With 5,000 events per
        // track, edit 21 takes track 1 and index 21 * 7919 % 5000 = 1299.
        int32_t index = (i * 7919) % Track_GetEventCount(track);
        tEVENT* e = Track_GetEvent(track, index);
        (void)EditTx_Begin(project, EDITKIND_MOVEEVENT, nullptr);
        // The event is saved inside the open transaction and before Event_SetStart, so the record
        // holds the old start.
        EditTx_SaveEvent(project, e, UNDOSAVE_EVENT, 0);
        Event_SetStart(project, e, e->nStart + kSecond / 4, &index, 0);
        EditTx_MarkDirty(project);
        (void)EditTx_End(project, 0);
    }
    double record = Now() - t0;
    const int64_t edited = SumOfStarts(project);
    const uint64_t undoBytes = StackBytes(UndoBuffer_GetUndoStack(u));
    uint32_t records = UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(u));
    // One transaction must have left exactly one record; with fewer or more, the figures per edit
    // would not describe an edit.
    if (records != static_cast<uint32_t>(edits) || NK_FAILED(UndoBuffer_GetLastFailure(u))) {
        std::printf("recording failed: %u records, 0x%08lX\n", records,
                    static_cast<unsigned long>(UndoBuffer_GetLastFailure(u)));
        return 1;
    }

    t0 = Now();
    // One call runs all the steps, so the time per step is this total divided by the edit count.
    NKRESULT hr = UndoHistory_Run(project, UNDOCMD_UNDO, edits, nullptr, nullptr, nullptr, nullptr);
    double undo = Now() - t0;
    // Compared here, outside the timed span and before the redo moves the events again.
    const bool backToStart = SumOfStarts(project) == original;
    const uint64_t redoBytes = StackBytes(UndoBuffer_GetRedoStack(u));
    t0 = Now();
    NKRESULT hr2 = UndoHistory_Run(project, UNDOCMD_REDO, edits, nullptr, nullptr, nullptr, nullptr);
    double redo = Now() - t0;
    const bool backToEdited = SumOfStarts(project) == edited;
    if (NK_FAILED(hr) || NK_FAILED(hr2) || !backToStart || !backToEdited) {
        std::printf("undo/redo failed: 0x%08lX 0x%08lX, start %d, edited %d\n", static_cast<unsigned long>(hr),
                    static_cast<unsigned long>(hr2), backToStart, backToEdited);
        return 1;
    }
    std::printf("project: %d events on %d tracks, %d edits\n", events, kTracks, edits);
    std::printf("record: %.1f us per edit (%.3f s)\n", record * 1e6 / edits, record);
    std::printf("undo:   %.1f us per step (%.3f s)\n", undo * 1e6 / edits, undo);
    std::printf("redo:   %.1f us per step (%.3f s)\n", redo * 1e6 / edits, redo);
    std::printf("undo file: %.1f bytes per edit (%llu bytes); redo file: %.1f bytes per edit\n",
                static_cast<double>(undoBytes) / edits, static_cast<unsigned long long>(undoBytes),
                static_cast<double>(redoBytes) / edits);

    // The compressor on the first megabyte of the saved project.
    std::vector<uint8_t> image = SaveToMemory(project);
    // A smaller project is packed whole; the speeds below use the actual size.
    if (image.size() > (1u << 20))
        image.resize(1u << 20);
    // Sized by the compressor's own bound for this input length, so data that does not shrink
    // still has room.
    std::vector<uint8_t> packed(Lzrw_CompressBound(static_cast<uint32_t>(image.size())));
    std::vector<uint8_t> back(image.size());
    uint32_t size = 0, produced = 0;
    // Starts far above a real time, so the first pass replaces it. The shortest of ten passes is
    // kept, which leaves out passes the system interrupted.
    double bestPack = 1e30, bestUnpack = 1e30;
    for (int r = 0; r < 10; ++r) {
        t0 = Now();
        hr = Lzrw_Compress(image.data(), static_cast<uint32_t>(image.size()), packed.data(),
                           static_cast<uint32_t>(packed.size()), &size);
        double s = Now() - t0;
        bestPack = s < bestPack ? s : bestPack;
        t0 = Now();
        hr2 = Lzrw_Decompress(packed.data(), size, back.data(), static_cast<uint32_t>(back.size()), &produced);
        s = Now() - t0;
        bestUnpack = s < bestUnpack ? s : bestUnpack;
    }
    // The whole buffers are compared, and back has the image's length, so a wrong byte anywhere
    // fails the run.
    if (NK_FAILED(hr) || NK_FAILED(hr2) || back != image) {
        std::printf("compressor round trip failed\n");
        return 1;
    }
    // Units of 1,048,576 bytes: a full image is 1.0, and packing it in 0.005 s prints as 200 MB/s.
    const double mb = static_cast<double>(image.size()) / (1024.0 * 1024.0);
    std::printf("compressor: %.1f MB/s packing, %.1f MB/s unpacking, %zu -> %u bytes (%.1f%%)\n", mb / bestPack,
                mb / bestUnpack, image.size(), size, 100.0 * size / image.size());
    std::printf("lzrw_mbps %.2f\nlzrw_bytes %u\n", mb / bestPack, size);
    // Written after the cut to 1 MB, so the file holds the same bytes the compressor was timed on.
    if (imagePath) {
        FILE* f = std::fopen(imagePath, "wb");
        if (f) {
            std::fwrite(image.data(), 1, image.size(), f);
            std::fclose(f);
        }
    }

    // The project and the pool go first, then the clips they used, then the folder, since
    // RemoveDirectoryW removes a directory only when it is empty.
    Project_Destroy(project);
    MediaPool_CloseAppPool();
    for (int i = 0; i < kMedia; ++i)
        DeleteFileW(SilentClipPath(folder, i).c_str());
    RemoveDirectoryW(folder.c_str());
    return 0;
}
