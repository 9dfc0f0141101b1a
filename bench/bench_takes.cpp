// One event of 1,000 to 100,000 takes: the time to build it, to write and read its project file
// and to close the read project, with the growth of each from one size to the next. Linear work
// grows with the takes (a growth of about 10 for 10 times the takes); a quadratic one by 100.
#include "bench/bench_clock.h"
#include <windows.h>

#include "media/media.h"
#include "model/event.h"
#include "include/prefs.h"
#include "model/project.h"
#include "model/take.h"
#include "model/track.h"
#include "persist/persist.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Times of one run in seconds, as Now() gives them; they become milliseconds only when printed.
struct tTIMES {
    double build, write, read, close;
};

// Builds, writes, reads back and closes one project. The times in t are complete only when it
// returns true; a failure on the way leaves the later ones as they were.
bool RunOnce(int takes, const std::wstring& path, tTIMES* t)
{
    tPROJECT* p = Project_Create();
    tMEDIA* media = nullptr;
    MediaPool_FindOrOpen(&p->mediaPool, L"C:\\bench\\takes.wav", &media, MEDIAPOOL_FINDOPEN_KEEPOFFLINE, nullptr);
    tTRACK* track = nullptr;
    Track_Create(&track, p, TRACKTYPE_AUDIO, -1, nullptr);
    if (!media || !track)
        return false;
    double t0 = Now();
    tEVENT* e = nullptr;
    Event_Create(&e, p, track, TRACKTYPE_AUDIO, 0, L"many", 10000000);
    e->nLength = 10000000;
    // The length was written straight into the event, so the track has to be told that its event
    // index is out of date.
    Track_InvalidateEventIndex(track);
    for (int i = 0; i < takes; ++i) {
        tTAKE source = {};
        // Gives each take its own offset, from 0 to takes - 1, while all of them share one media
        // and one length.
        source.nOffset = i;
        source.nLength = 10000000;
        // The last argument is 1 for a single take, the middle one: number 500 of 1,000.
        Event_AddTake(p, e, media, &source, 0, 1, i == takes / 2);
    }
    t->build = Now() - t0;
    if (Event_GetTakeCount(e) != takes)
        return false;

    // CREATE_ALWAYS empties the file an earlier run left, so a larger project's tail cannot remain
    // behind a smaller one.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    CFileHandleStream* s = FileStream_Construct(nullptr);
    FileStream_SetHandle(s, h);
    t0 = Now();
    NKRESULT hr = ProjectFile_Write(h, FileStream_AsIStream(s), p, 0, nullptr);
    t->write = Now() - t0;
    // The stream works on h, so it is released before the handle is closed.
    FileStream_AsIStream(s)->Release();
    CloseHandle(h);
    // Destroyed before the result is checked, so a failed write frees the project too. This close
    // is not timed; only that of the project read back is.
    Project_Destroy(p);
    if (NK_FAILED(hr))
        return false;

    tPROJECT* q = Project_Create();
    Project_SetPathName(q, path.c_str());
    h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    s = FileStream_Construct(nullptr);
    FileStream_SetHandle(s, h);
    t0 = Now();
    hr = ProjectFile_Read(h, FileStream_AsIStream(s), q, nullptr, nullptr, nullptr);
    t->read = Now() - t0;
    FileStream_AsIStream(s)->Release();
    CloseHandle(h);
    tNKLIST* tracks = Project_GetTracks(q);
    tTRACK* read = tracks && tracks->nCount ? static_cast<tTRACK**>(tracks->pItems)[0] : nullptr;
    // Has to be worked out before q is destroyed, since the track and its event belong to q. The
    // tests run left to right, so a failed read or a missing track stops them before anything is
    // dereferenced.
    bool whole = NK_SUCCEEDED(hr) && read && Track_GetEventCount(read) == 1 &&
                 Event_GetTakeCount(Track_GetEvent(read, 0)) == takes;
    t0 = Now();
    Project_Destroy(q);
    t->close = Now() - t0;
    return whole;
}

} // namespace

int main()
{
    g_Prefs = g_DefaultPrefs;
    // Follows the copy of the defaults, which would overwrite it.
    g_Prefs.audioQuickFade = 0;
    MediaPool_GetAppPool();
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring path = std::wstring(temp) + L"tovin_bench_takes.tov";
    const int sizes[] = {1000, 10000, 100000};
    tTIMES previous = {};
    std::printf("%8s %12s %12s %12s %12s   (ms; growth from the size before)\n", "takes", "build", "write", "read",
                "close");
    for (int i = 0; i < 3; ++i) {
        tTIMES best = {1e30, 1e30, 1e30, 1e30};
        // Takes the smallest of three runs for each column on its own, so the four figures of a
        // row may come from different runs.
        for (int run = 0; run < 3; ++run) {
            tTIMES t = {};
            if (!RunOnce(sizes[i], path, &t)) {
                std::printf("%d takes: the project did not come back whole\n", sizes[i]);
                return 1;
            }
            best = {std::min(best.build, t.build), std::min(best.write, t.write), std::min(best.read, t.read),
                    std::min(best.close, t.close)};
        }
        // The first size has nothing to compare with, and previous is still zero then, so no ratio
        // is worked out. Later, 0.021 s after 0.002 s prints as "21.0 x10.5".
        auto cell = [&](double now, double before) {
            char text[32];
            if (i == 0)
                std::snprintf(text, sizeof text, "%.1f", now * 1000);
            else
                std::snprintf(text, sizeof text, "%.1f x%.1f", now * 1000, now / before);
            return std::string(text);
        };
        // The strings that cell returns live until the end of this statement, so their c_str()
        // pointers are good for the call.
        std::printf("%8d %12s %12s %12s %12s\n", sizes[i], cell(best.build, previous.build).c_str(),
                    cell(best.write, previous.write).c_str(), cell(best.read, previous.read).c_str(),
                    cell(best.close, previous.close).c_str());
        previous = best;
    }
    DeleteFileW(path.c_str());
    return 0;
}
