// Opening and saving a project as background jobs through a real frame: the read runs on the job
// worker, the project becomes current only when it succeeded, media already open in the program
// are shared with it, unusable folders are replaced, and a save swaps its file in only when whole.
#include "frame_fixture.h"

#include <wchar.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "../media/media_fixtures.h"
#include "../persist/segment_lists.h"
#include "include/jobs.h"
#include "include/track.h"
#include "media/media.h"
#include "model/event.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/take.h"
#include "model/track.h"
#include "persist/event_load.h"
#include "persist/persist.h"
#include "shell/current_project.h"
#include "shell/file_commands.h"
#include "shell/project_jobs.h"
#include "include/prefs.h"
#include "shell/frame_drop.h"
#include "shell/app_loop.h"
#include "editing/envelope_text.h"
#include "editing/tools.h"
#include "editing/track_commands.h"
#include "include/envelope.h"
#include "model/envelope.h"
#include "model/envelope_edit.h"
#include "model/envelope_set.h"
#include "model/event_groups.h"
#include "model/model_util.h"
#include "model/track_compute.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "shell/mainframe.h"
#include "shell/shell.h"
#include <shlobj.h>

namespace {

class ProjectJobs : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        dir_ = std::wstring(temp) + L"tovin-jobs-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(dir_.c_str(), nullptr);
        wav_ = dir_ + L"\\voice.wav";
        fixtures::WavSpec spec;
        spec.frames = 4410;
        fixtures::WriteWav(wav_, spec);
        first_ = Project_Create();
        ASSERT_NE(nullptr, first_);
        App_SetCurrentProject(first_);
    }
    void TearDown() override
    {
        tPROJECT* current = g_CurrentProject;
        App_SetCurrentProject(nullptr);
        if (current)
            Project_Destroy(current);
        for (const std::wstring& f : files_)
            DeleteFileW(f.c_str());
        DeleteFileW(wav_.c_str());
        RemoveDirectoryW(dir_.c_str());
        FrameTest::TearDown();
    }

    // A saved project of one audio track with one event on voice.wav.
    std::wstring SaveSong(const wchar_t* name, const wchar_t* recordFolder = nullptr)
    {
        std::wstring path = dir_ + L"\\" + name;
        files_.push_back(path);
        tPROJECT* p = Project_Create();
        EXPECT_NE(nullptr, p);
        tMEDIA* media = nullptr;
        EXPECT_TRUE(NK_SUCCEEDED(MediaPool_FindOrOpen(&p->mediaPool, wav_.c_str(), &media, 0, nullptr)));
        tTRACK* track = nullptr;
        EXPECT_EQ(NK_S_OK, Track_Create(&track, p, TRACKTYPE_AUDIO, -1, L"Voice"));
        tEVENT* event = nullptr;
        EXPECT_EQ(NK_S_OK, Event_Create(&event, p, track, TRACKTYPE_AUDIO, 0, L"voice", 1000000));
        EXPECT_EQ(NK_S_OK, Event_AddTake(p, event, media, nullptr, 0, 1, 1));
        if (recordFolder)
            wcscpy(p->szRecordFolder, recordFolder);
        EXPECT_EQ(NK_S_OK, Project_WriteFile(p, path.c_str()));
        Project_Destroy(p);
        return path;
    }

    std::wstring dir_, wav_;
    std::vector<std::wstring> files_;
    tPROJECT* first_ = nullptr;
};

TEST_F(ProjectJobs, OpeningReadsOnTheWorkerAndSharesMediaTheProgramHolds)
{
    std::wstring song = SaveSong(L"song.tov");
    // Another holder (as the Trimmer) keeps the file open in the program's pool.
    tMEDIAPOOL* app = MediaPool_GetAppPool();
    tMEDIA* held = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(MediaPool_FindOrOpen(app, wav_.c_str(), &held, 0, nullptr)));
    ASSERT_GE(MediaPool_AddRef(app, held, 0), 1);
    ASSERT_EQ(NK_S_OK, Cmd_OpenProjectPath(song.c_str()));
    EXPECT_TRUE(s_Boxes.empty());
    tPROJECT* opened = g_CurrentProject;
    ASSERT_NE(first_, opened);
    first_ = nullptr;   // destroyed with the switch
    EXPECT_STREQ(song.c_str(), opened->szPath);
    EXPECT_EQ(GetCurrentThreadId(), Project_GetOwnerThread(opened));
    EXPECT_FALSE(Project_IsDirty(opened));
    // One record for the path: the project's take plays the record the program already held.
    tMEDIA* mine = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(MediaPool_Find(&opened->mediaPool, wav_.c_str(), &mine)));
    EXPECT_EQ(held, mine);
    tTRACK* track = static_cast<tTRACK**>(opened->pTracks->pItems)[0];
    tEVENT* event = static_cast<tEVENT**>(track->pEvents->pItems)[0];
    EXPECT_EQ(held, event->pActiveTake->pMedia);
    // The pool's own use and the take's.
    EXPECT_EQ(2, MediaPool_GetUseCount(&opened->mediaPool, held));
    tMEDIA* inApp = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(MediaPool_Find(app, wav_.c_str(), &inApp)));
    EXPECT_EQ(held, inApp);
    // The title names the file.
    wchar_t title[300];
    GetWindowTextW(frame_, title, 300);
    EXPECT_STREQ(L"song.tov - Zarn Tovin 5.0", title);
    MediaPool_Release(app, held, 1, nullptr, 0);
}

// The program knows the file from the save before: the first open takes that and reads the file
// on first need; opened again, the project keeps its records, read since or not.
TEST_F(ProjectJobs, OpeningTheOpenProjectAgainKeepsItsMediaRecordsOpen)
{
    std::wstring song = SaveSong(L"again.tov");
    ASSERT_EQ(NK_S_OK, Cmd_OpenProjectPath(song.c_str()));
    first_ = nullptr;
    for (bool read : {true, false}) {
        SCOPED_TRACE(read ? "its file read" : "its file not read yet");
        tPROJECT* opened = g_CurrentProject;
        tTRACK* track = static_cast<tTRACK**>(opened->pTracks->pItems)[0];
        tMEDIA* media = static_cast<tEVENT**>(track->pEvents->pItems)[0]->pActiveTake->pMedia;
        ASSERT_NE(nullptr, media);
        if (read) {
            EXPECT_EQ(nullptr, media->pReader) << "known from the save";
            ASSERT_EQ(NK_S_OK, Stream_EnsureReaderObject(Media_GetStream(media, 0)));
            ASSERT_NE(nullptr, media->pReader);
        }
        // What only the program's record knows (a new one would choose its thumbnail itself).
        media->nThumbnailFrame = read ? 1234 : 4321;
        INkFileReader* reader = media->pReader;
        ASSERT_EQ(NK_S_OK, Cmd_OpenProjectPath(song.c_str()));
        EXPECT_TRUE(s_Boxes.empty());
        tPROJECT* again = g_CurrentProject;
        ASSERT_NE(opened, again);
        track = static_cast<tTRACK**>(again->pTracks->pItems)[0];
        tMEDIA* now = static_cast<tEVENT**>(track->pEvents->pItems)[0]->pActiveTake->pMedia;
        EXPECT_EQ(media, now);
        EXPECT_EQ(read ? 1234 : 4321, now->nThumbnailFrame);
        EXPECT_EQ(reader, now->pReader) << "the file stayed open";
        EXPECT_EQ(2, MediaPool_GetUseCount(&again->mediaPool, now)) << "the pool's own use and the take's";
        EXPECT_EQ(2, now->nUseCount) << "no hold is left over";
        EXPECT_EQ(nullptr, again->pMediaShares);
    }
}

// A file whose events need a repair after a read (two events of one id, a membership count no
// group backs, a stretch of an older format: each alone) is repaired by File Open, its events read
// on loader threads or not; one that needs none keeps every id it was saved with.
TEST_F(ProjectJobs, OpeningRepairsTheEventsOfADamagedFileWhicheverThreadsReadThem)
{
    struct tTHRESHOLD {
        uint64_t saved = CEventListLoader::s_MinBytes;
        ~tTHRESHOLD() { CEventListLoader::s_MinBytes = saved; }
    } threshold;
    constexpr int kEvents = 40;
    enum { kNone, kSharedId, kCount, kStretch };
    struct tCASE {
        bool threads;
        int damage;
    };
    const tCASE cases[] = {{false, kNone},  {true, kNone},  {false, kSharedId}, {true, kSharedId},
                           {false, kCount}, {true, kCount}, {false, kStretch},  {true, kStretch}};
    int n = 0;
    for (const tCASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "threads " << c.threads << ", damage " << c.damage);
        std::wstring path = dir_ + L"\\events" + std::to_wstring(n++) + L".tov";
        files_.push_back(path);
        std::vector<uint64_t> saved;
        {
            tPROJECT* p = Project_Create();
            ASSERT_NE(nullptr, p);
            tMEDIA* media = nullptr;
            ASSERT_TRUE(NK_SUCCEEDED(MediaPool_FindOrOpen(&p->mediaPool, wav_.c_str(), &media, 0, nullptr)));
            tTRACK* track = nullptr;
            ASSERT_EQ(NK_S_OK, Track_Create(&track, p, TRACKTYPE_AUDIO, -1, L"Voice"));
            for (int i = 0; i < kEvents; ++i) {
                tEVENT* e = nullptr;
                ASSERT_EQ(NK_S_OK, Event_Create(&e, p, track, TRACKTYPE_AUDIO, i * 1000000LL, nullptr, 1000000));
                ASSERT_EQ(NK_S_OK, Event_AddTake(p, e, media, nullptr, 0, 1, 1));
            }
            tEVENT* damaged = Track_GetEvent(track, 3);
            if (c.damage == kSharedId)
                damaged->nId = Track_GetEvent(track, 30)->nId;
            if (c.damage == kCount)
                damaged->nGroupCount = 2;
            if (c.damage == kStretch) {
                damaged->dwFlags = (damaged->dwFlags & ~EVF_STRETCHFORMAT) | (1u << 28);
                damaged->dRate = 2.0;
            }
            for (int i = 0; i < kEvents; ++i)
                saved.push_back(Track_GetEvent(track, i)->nId);
            ASSERT_EQ(NK_S_OK, Project_WriteFile(p, path.c_str()));
            Project_Destroy(p);
        }
        CEventListLoader::s_MinBytes = c.threads ? 0 : ~0ull;
        int32_t adopted = CEventListLoader::s_Adopted;
        ASSERT_EQ(NK_S_OK, Cmd_OpenProjectPath(path.c_str()));
        first_ = nullptr;
        EXPECT_EQ(c.threads ? kEvents : 0, CEventListLoader::s_Adopted - adopted);
        tPROJECT* opened = g_CurrentProject;
        ASSERT_EQ(1, opened->pTracks->nCount);
        tTRACK* track = static_cast<tTRACK**>(opened->pTracks->pItems)[0];
        ASSERT_EQ(kEvents, Track_GetEventCount(track));
        std::vector<uint64_t> ids;
        for (int i = 0; i < kEvents; ++i) {
            const tEVENT* e = Track_GetEvent(track, i);
            ids.push_back(e->nId);
            EXPECT_EQ(0, e->nGroupCount) << i;
            EXPECT_EQ(EVENT_STRETCHFORMAT_CURRENT, (e->dwFlags & EVF_STRETCHFORMAT) >> 28) << i;
            // The first of the two events of one id takes a new one; every other keeps its own.
            if (c.damage != kSharedId || i != 3) {
                EXPECT_EQ(saved[i], e->nId) << i;
            }
        }
        std::vector<uint64_t> sorted = ids;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted.end(), std::adjacent_find(sorted.begin(), sorted.end()));
        const tEVENT* damaged = Track_GetEvent(track, 3);
        EXPECT_DOUBLE_EQ(c.damage == kStretch ? 12.0 : 0.0, damaged->props.pAudio->dPitch);
        EXPECT_DOUBLE_EQ(1.0, damaged->dRate);
    }
}

// What the timeline shows of a project's events: each event's selection, group-mate and edit
// marks, its envelope set's edit context and shown kinds, and the selection list (as indices).
struct tSHOWN {
    std::vector<uint32_t> flags;
    std::vector<const void*> contexts;
    std::vector<uint32_t> envelopeFlags;
    std::vector<int> listed;
    bool operator==(const tSHOWN& o) const
    {
        return flags == o.flags && contexts == o.contexts && envelopeFlags == o.envelopeFlags && listed == o.listed;
    }
};

tSHOWN Shown(tTRACKVIEW* view, tTRACK* track)
{
    tSHOWN s;
    for (int32_t i = 0; i < Track_GetEventCount(track); ++i) {
        tEVENT* e = Track_GetEvent(track, i);
        s.flags.push_back(e->dwFlags & (EVF_SELECTED | EVF_GROUPMATE | EVF_EDITMARK1 | EVF_EDITMARK2));
        tENVELOPESET* set = Event_Envelopes(e);
        s.contexts.push_back(set ? EnvelopeSet_GetEditContext(set) : nullptr);
        for (int32_t k = 0; set && k < EnvelopeSet_GetCount(set); ++k)
            s.envelopeFlags.push_back(EnvelopeSet_GetAt(set, k)->dwFlags);
    }
    for (int32_t i = 0; i < view->selectedEvents->nCount; ++i) {
        tEVENT* e = static_cast<tEVENT**>(view->selectedEvents->pItems)[i];
        s.listed.push_back(Track_IndexOfEvent(e->pTrack->pProject, e));
    }
    return s;
}

// A file that stores a selection, a group or an event's envelopes shows them after File Open as
// the timeline's full passes over the events show them; one without any leaves those passes out.
TEST_F(ProjectJobs, OpeningShowsTheStoredSelectionGroupsAndEnvelopesAsTheFullPassesDo)
{
    struct tMASK {
        uint32_t saved = g_Prefs.eventEnvelopeMask;
        ~tMASK() { g_Prefs.eventEnvelopeMask = saved; }
    } mask;
    constexpr int kEvents = 8;
    enum { kPlain, kSelection, kGroup, kEnvelope };
    struct tCASE {
        int stored;
        uint32_t read;   // what the read tells the timeline it may leave out
    };
    const uint32_t all = PROJREAD_NOSELECTION | PROJREAD_NOEDITMARKS | PROJREAD_NOGROUPMATES | PROJREAD_NOEVENTENVELOPES;
    const tCASE cases[] = {{kPlain, all},
                           {kSelection, all & ~PROJREAD_NOSELECTION},
                           {kGroup, all & ~PROJREAD_NOSELECTION},
                           {kEnvelope, all & ~PROJREAD_NOEVENTENVELOPES}};
    int n = 0;
    for (const tCASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << c.stored);
        std::wstring path = dir_ + L"\\shown" + std::to_wstring(n++) + L".tov";
        files_.push_back(path);
        {
            tPROJECT* p = Project_Create();
            ASSERT_NE(nullptr, p);
            tMEDIA* media = nullptr;
            ASSERT_TRUE(NK_SUCCEEDED(MediaPool_FindOrOpen(&p->mediaPool, wav_.c_str(), &media, 0, nullptr)));
            tTRACK* track = nullptr;
            ASSERT_EQ(NK_S_OK, Track_Create(&track, p, TRACKTYPE_AUDIO, -1, L"Voice"));
            for (int i = 0; i < kEvents; ++i) {
                tEVENT* e = nullptr;
                ASSERT_EQ(NK_S_OK, Event_Create(&e, p, track, TRACKTYPE_AUDIO, i * 1000000LL, nullptr, 1000000));
                ASSERT_EQ(NK_S_OK, Event_AddTake(p, e, media, nullptr, 0, 1, 1));
            }
            if (c.stored == kSelection) {
                Track_GetEvent(track, 2)->dwFlags |= EVF_SELECTED;
                Track_GetEvent(track, 5)->dwFlags |= EVF_SELECTED;
            }
            if (c.stored == kGroup) {
                tEVENTGROUP* group = nullptr;
                ASSERT_EQ(NK_S_OK, EventGroup_Create(p, 0, &group, nullptr));
                ASSERT_EQ(NK_S_OK, EventGroup_AddEvent(p, group, Track_GetEvent(track, 1)));
                ASSERT_EQ(NK_S_OK, EventGroup_AddEvent(p, group, Track_GetEvent(track, 6)));
                Track_GetEvent(track, 1)->dwFlags |= EVF_SELECTED;
            }
            if (c.stored == kEnvelope) {
                CProjectLock lock(p, 1);
                tENVELOPESET* set = Event_EditEnvelopes(Track_GetEvent(track, 3));
                ASSERT_NE(nullptr, set);
                const tNKENVELOPE_PT points[2] = {};
                tENVELOPE* velocity = nullptr;
                ASSERT_EQ(NK_S_OK, Envelope_Create(&velocity, 0.0f, 1.0f, 1.0f, ENVKIND_VELOCITY, 1, points));
                ASSERT_TRUE(NK_SUCCEEDED(EnvelopeSet_Insert(set, velocity, -1)));
            }
            ASSERT_EQ(NK_S_OK, Project_WriteFile(p, path.c_str()));
            Project_Destroy(p);
        }
        {
            tPROJECT* read = Project_Create();
            ASSERT_NE(nullptr, read);
            Project_PrepareForRead(read);
            volatile LONG flags = 0;
            tPROJFILEJOB job = {};
            job.pFlags = &flags;
            EXPECT_TRUE(NK_SUCCEEDED(Project_ReadInto(read, path.c_str(), &job, nullptr, nullptr)));
            EXPECT_EQ(c.read, job.dwEventsRead & all);
            Project_Destroy(read);
        }
        // Velocity envelopes hidden by the View menu: the open must hide the one read.
        g_Prefs.eventEnvelopeMask = 0x7;
        ASSERT_EQ(NK_S_OK, Cmd_OpenProjectPath(path.c_str()));
        first_ = nullptr;
        tPROJECT* opened = g_CurrentProject;
        App_FlushChangesForced();
        tTRACKVIEW* view = g_MainTrackView;
        ASSERT_EQ(opened, view->project);
        EXPECT_EQ(0u, opened->dwFreshEvents.load()) << "taken by the timeline";
        ASSERT_EQ(1, opened->pTracks->nCount);
        tTRACK* track = static_cast<tTRACK**>(opened->pTracks->pItems)[0];
        ASSERT_EQ(kEvents, Track_GetEventCount(track));
        const tSHOWN shown = Shown(view, track);
        const std::vector<int> listed = c.stored == kSelection ? std::vector<int>{2, 5}
                                        : c.stored == kGroup   ? std::vector<int>{1}
                                                               : std::vector<int>{};
        EXPECT_EQ(listed, shown.listed);
        for (int i = 0; i < kEvents; ++i) {
            const bool mate = c.stored == kGroup && (i == 1 || i == 6);
            EXPECT_EQ(mate, (shown.flags[i] & EVF_GROUPMATE) != 0) << i;
            EXPECT_EQ(c.stored == kEnvelope && i == 3, shown.contexts[i] != nullptr) << i;
        }
        if (c.stored == kEnvelope) {
            ASSERT_EQ(1u, shown.envelopeFlags.size());
            EXPECT_NE(0u, shown.envelopeFlags[0] & ENVF_NOTSHOWN);
            EXPECT_EQ(TrackView_GetEnvelopeContext(view), shown.contexts[3]);
        }
        // The timeline's full passes change nothing of what the open showed.
        TrackView_RefreshEventSelection(view);
        TrackView_CommitEventSelection(view);
        Project_ClearEventEditFlags(opened, 1);
        TrackView_ApplyEnvelopeMasks(opened);
        TrackView_BindEnvelopeContext(view, 0);
        EXPECT_TRUE(shown == Shown(view, track));
    }
}

// A saved project of two audio tracks on voice.wav: events that overlap, and events nested in
// longer ones.
std::wstring SaveLayeredSong(const std::wstring& path, const std::wstring& wav)
{
    tPROJECT* p = Project_Create();
    EXPECT_NE(nullptr, p);
    tMEDIA* media = nullptr;
    EXPECT_TRUE(NK_SUCCEEDED(MediaPool_FindOrOpen(&p->mediaPool, wav.c_str(), &media, 0, nullptr)));
    for (int t = 0; t < 2; ++t) {
        tTRACK* track = nullptr;
        EXPECT_EQ(NK_S_OK, Track_Create(&track, p, TRACKTYPE_AUDIO, -1, nullptr));
        for (int i = 0; i < 24; ++i) {
            int64_t start = t == 0 ? i * 600000LL : (i / 3) * 1200000LL + (i % 3) * 300000LL;
            int64_t length = t == 0 ? 900000 : (i % 3 ? 200000 : 1000000);
            tEVENT* e = nullptr;
            EXPECT_EQ(NK_S_OK, Event_Create(&e, p, track, TRACKTYPE_AUDIO, start, nullptr, length));
            EXPECT_EQ(NK_S_OK, Event_AddTake(p, e, media, nullptr, 0, 1, 1));
        }
    }
    EXPECT_EQ(NK_S_OK, Project_WriteFile(p, path.c_str()));
    Project_Destroy(p);
    return path;
}

// The lists of the file as the timeline's first look cuts them after a read that cut none.
std::string ListsCutAfterTheRead(const std::wstring& path)
{
    tPROJECT* p = Project_Create();
    EXPECT_NE(nullptr, p);
    Project_PrepareForRead(p);
    EXPECT_TRUE(NK_SUCCEEDED(Project_ReadInto(p, path.c_str(), nullptr, nullptr, nullptr)));
    EXPECT_TRUE(NK_SUCCEEDED(Project_UpdateLength(p, 1, 0)));
    std::string lists = segtest::DescribeSegmentLists(p);
    Project_Destroy(p);
    return lists;
}

// File Open of a project read on loader threads (its lists cut as its tracks came in): the
// timeline shows the lists, fades and track ends its own rebuild gives, the first time and again
// with the media the program holds from the first time.
TEST_F(ProjectJobs, OpeningShowsTheListsTheTimelineWouldCut)
{
    struct tKEPT {
        uint64_t saved = CEventListLoader::s_MinBytes;
        tPREFS prefs = g_Prefs;
        ~tKEPT()
        {
            CEventListLoader::s_MinBytes = saved;
            g_Prefs = prefs;
        }
    } kept;
    g_Prefs.audioQuickFade = 1;
    g_Prefs.audioQuickFadeLength = 50000;
    g_Prefs.autoCrossfade = 1;
    std::wstring path = dir_ + L"\\layered.tov";
    files_.push_back(path);
    SaveLayeredSong(path, wav_);
    const std::string expected = ListsCutAfterTheRead(path);
    CEventListLoader::s_MinBytes = 0;
    for (const char* what : {"first open", "open again"}) {
        SCOPED_TRACE(what);
        ASSERT_EQ(NK_S_OK, Cmd_OpenProjectPath(path.c_str()));
        first_ = nullptr;
        App_FlushChangesForced();
        ASSERT_EQ(g_CurrentProject, g_MainTrackView->project);
        EXPECT_EQ(expected, segtest::DescribeSegmentLists(g_CurrentProject));
        EXPECT_GT(g_CurrentProject->nLength, 0);
    }
}

// File Open hands the project to every window at once: nothing the timeline raised as it took the
// project in comes round again, and no window waits to be painted once more.
TEST_F(ProjectJobs, OpeningLeavesNoChangesToComeRoundAgain)
{
    std::wstring song = SaveSong(L"once.tov");
    ASSERT_EQ(NK_S_OK, Cmd_OpenProjectPath(song.c_str()));
    first_ = nullptr;
    ASSERT_EQ(g_CurrentProject, g_MainTrackView->project);
    // The project's length and the timeline's notices to the windows after it (what a peak file
    // built meanwhile raises may come later).
    EXPECT_EQ(0u, static_cast<uint32_t>(g_PendingChanges.load()) & (CHG_VIDEOTRACK | 0x40000u));
    EXPECT_EQ(0, g_ProjectChanges.load());
    std::vector<std::wstring> unpainted;
    auto note = [](HWND w, LPARAM list) WINAPI -> BOOL {
        if (IsWindowVisible(w) && GetUpdateRect(w, nullptr, FALSE)) {
            wchar_t cls[64] = L"";
            GetClassNameW(w, cls, 64);
            reinterpret_cast<std::vector<std::wstring>*>(list)->push_back(cls);
        }
        return TRUE;
    };
    note(frame_, reinterpret_cast<LPARAM>(&unpainted));
    EnumChildWindows(frame_, note, reinterpret_cast<LPARAM>(&unpainted));
    EXPECT_TRUE(unpainted.empty()) << "first: " << (unpainted.empty() ? "" : std::string(unpainted[0].begin(), unpainted[0].end()));
    // The timeline shows the project's length all the same.
    EXPECT_GT(g_CurrentProject->nLength, 0);
    EXPECT_GE(TrackView_GetTimeExtent(g_MainTrackView), g_CurrentProject->nLength);
}

// A project read whose lists the read cut, made current as File Open hands it back: the timeline
// cuts them again when a change came between (here an event muted), and leaves them when none did.
TEST_F(ProjectJobs, AChangeBeforeTheTimelineLooksMakesItCutTheListsAgain)
{
    struct tKEPT {
        uint64_t saved = CEventListLoader::s_MinBytes;
        ~tKEPT() { CEventListLoader::s_MinBytes = saved; }
    } kept;
    std::wstring path = dir_ + L"\\muted.tov";
    files_.push_back(path);
    SaveLayeredSong(path, wav_);
    CEventListLoader::s_MinBytes = 0;
    for (bool announced : {true, false}) {
        SCOPED_TRACE(announced ? "announced" : "none");
        tPROJECT* p = Project_Create();
        ASSERT_NE(nullptr, p);
        Project_PrepareForRead(p);
        volatile LONG flags = 0;
        tPROJFILEJOB job = {};
        job.pFlags = &flags;
        job.bBuildSegments = 1;
        ASSERT_TRUE(NK_SUCCEEDED(Project_ReadInto(p, path.c_str(), &job, nullptr, nullptr)));
        ASSERT_NE(0u, job.dwEventsRead & PROJREAD_SEGMENTSBUILT);
        Project_MarkRead(p);
        tPROJECT* previous = App_SetCurrentProject(p);
        first_ = nullptr;
        if (previous)
            Project_Destroy(previous, 1);
        p->dwFreshEvents.store(PRJFRESH_SEGMENTSBUILT);
        tTRACK* track = static_cast<tTRACK**>(p->pTracks->pItems)[1];
        tEVENT* e = Track_GetEvent(track, 3);
        e->dwFlags |= EVF_MUTE;
        if (announced)
            Model_OrChanges(p, PRJCHG_EVENT);
        App_FlushChangesForced();
        ASSERT_EQ(p, g_MainTrackView->project);
        bool muted = false;
        for (int32_t k = 0; k < Track_GetSegmentCount(track); ++k)
            if (Track_GetSegment(track, k)->pA == e)
                muted = muted || (Track_GetSegment(track, k)->pSlotA->dwFlags & SEGF_MUTED);
        EXPECT_EQ(announced, muted);
    }
}

TEST_F(ProjectJobs, AFailedOpenLeavesTheCurrentProjectAsItWas)
{
    std::wstring song = SaveSong(L"good.tov");
    std::vector<uint8_t> bytes = fixtures::ReadBytes(song);
    std::wstring bad = dir_ + L"\\bad.tov";
    files_.push_back(bad);
    bytes.resize(bytes.size() / 2);
    fixtures::WriteBytes(bad, bytes);
    struct tCASE {
        const wchar_t* what;
        std::wstring path;
        NKRESULT expected;
    } cases[] = {
        {L"no such file", dir_ + L"\\none.tov", NK_E_OPENFAILED},
        {L"cut short", bad, 0},
    };
    for (const tCASE& c : cases) {
        NKRESULT hr = Cmd_OpenProjectPath(c.path.c_str());
        EXPECT_TRUE(NK_FAILED(hr)) << c.what;
        if (c.expected) {
            EXPECT_EQ(c.expected, hr) << c.what;
        }
        EXPECT_EQ(first_, g_CurrentProject) << c.what;
        EXPECT_FALSE(Project_IsDirty(first_)) << c.what;
        EXPECT_EQ(0, g_JobQueue->modalCount) << c.what;
        EXPECT_EQ(nullptr, g_MainFrame->coverWindow) << c.what;
    }
}

TEST_F(ProjectJobs, AnOpenCancelledBeforeItRanKeepsTheCurrentProject)
{
    std::wstring song = SaveSong(L"cancelled.tov");
    int reported = 0;
    // Held behind a job that waits until the cancel is in.
    HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    tBGJOB* blocker = CreateJob(sizeof(tBGJOB) + sizeof(HANDLE));
    *reinterpret_cast<HANDLE*>(blocker + 1) = gate;
    blocker->run = [](tBGJOB* job, int phase) -> NKRESULT {
        if (phase == 0) {
            WaitForSingleObject(*reinterpret_cast<HANDLE*>(job + 1), 10000);
            return NK_S_OK;
        }
        return job->result;
    };
    ASSERT_EQ(NK_S_OK, QueueJob(blocker));
    ASSERT_EQ(NK_S_OK, Project_Open(song.c_str(), 0, PROJJOB_QUEUE, &reported));
    EXPECT_EQ(1, reported);
    ASSERT_TRUE(PumpUntil([] { return g_JobQueue->currentJob != nullptr; }));
    CancelRunningJob();
    SetEvent(gate);
    ASSERT_TRUE(PumpUntil([] { return !IsJobRunning(); }));
    Pump();
    CloseHandle(gate);
    // The cancelled blocker's failure is shown once; the open held behind it is cancelled unread.
    EXPECT_EQ(first_, g_CurrentProject);
    EXPECT_EQ(nullptr, g_MainFrame->coverWindow);
}

TEST_F(ProjectJobs, AFolderThatCannotBeWrittenBecomesTheProgramsFolder)
{
    std::wstring gone = dir_ + L"\\gone\\";
    std::wstring song = SaveSong(L"folders.tov", gone.c_str());
    ASSERT_EQ(NK_S_OK, Cmd_OpenProjectPath(song.c_str()));
    first_ = nullptr;
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    *wcsrchr(program, L'\\') = 0;
    wcscat(program, L"\\");
    EXPECT_STREQ(program, g_CurrentProject->szRecordFolder);
    EXPECT_STREQ(program, g_RecordFolder);
}

TEST_F(ProjectJobs, SavingRunsAsAJobAndSwapsTheFileInOnlyWhenWhole)
{
    std::wstring song = SaveSong(L"saved.tov");
    ASSERT_EQ(NK_S_OK, Cmd_OpenProjectPath(song.c_str()));
    first_ = nullptr;
    tPROJECT* p = g_CurrentProject;
    Project_SetDirtyFlag(p, 1);
    // A name as long as the original's: the file holds the project's own path.
    std::wstring copy = dir_ + L"\\moved.tov";
    files_.push_back(copy);
    wchar_t chosen[MAX_PATH];
    ASSERT_EQ(NK_S_OK, Cmd_SaveProjectAs(p, copy.c_str(), chosen));
    EXPECT_STREQ(copy.c_str(), p->szPath);
    EXPECT_FALSE(Project_IsDirty(p));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((copy + L".saving").c_str()));
    // Saved whole: another name of the same length holds as many bytes (the first file was saved
    // before the project was routed, so it holds no mixer strips).
    std::wstring twin = dir_ + L"\\moves.tov";
    files_.push_back(twin);
    ASSERT_EQ(NK_S_OK, Cmd_SaveProjectAs(p, twin.c_str(), chosen));
    EXPECT_EQ(fixtures::ReadBytes(twin).size(), fixtures::ReadBytes(copy).size());
    EXPECT_LE(fixtures::ReadBytes(song).size(), fixtures::ReadBytes(copy).size());
    ASSERT_EQ(NK_S_OK, Cmd_SaveProjectAs(p, copy.c_str(), chosen));
    // A save that cannot be written keeps the name and the file it had.
    std::wstring nowhere = dir_ + L"\\missing folder\\x.tov";
    EXPECT_TRUE(NK_FAILED(Cmd_SaveProjectAs(p, nowhere.c_str(), chosen)));
    EXPECT_STREQ(copy.c_str(), p->szPath);
    EXPECT_EQ(nullptr, g_MainFrame->coverWindow);
    EXPECT_TRUE(s_Boxes.empty()) << "the caller shows what a waited job returns";
}

// A save over a file that is not a project of this version asks first; No leaves the file.
TEST_F(ProjectJobs, SavingOverAnOlderOrForeignFileAsksFirst)
{
    std::wstring song = SaveSong(L"asked.tov");
    ASSERT_EQ(NK_S_OK, Cmd_OpenProjectPath(song.c_str()));
    first_ = nullptr;
    tPROJECT* p = g_CurrentProject;
    const std::wstring other = dir_ + L"\\other.tov";
    files_.push_back(other);
    const std::vector<uint8_t> old = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'o', 'l', 'd', '!'};
    fixtures::WriteBytes(other, old);
    wchar_t chosen[MAX_PATH];
    s_Answer = IDNO;
    EXPECT_EQ(NK_E_CANCELLED, Cmd_SaveProjectAs(p, other.c_str(), chosen));
    ASSERT_EQ(1u, s_Questions.size());
    EXPECT_NE(std::wstring::npos, s_Questions[0].find(L"older"));
    EXPECT_EQ(old, fixtures::ReadBytes(other));
    s_Answer = IDYES;
    EXPECT_EQ(NK_S_OK, Cmd_SaveProjectAs(p, other.c_str(), chosen));
    EXPECT_NE(old, fixtures::ReadBytes(other));
    // Over a project of this version nobody is asked.
    s_Questions.clear();
    EXPECT_EQ(NK_S_OK, Cmd_SaveProjectAs(p, other.c_str(), chosen));
    EXPECT_TRUE(s_Questions.empty());
}

// The EDL text export runs as a job and replaces a file only with a whole list: nothing to export
// or a folder that does not exist leaves what was there.
TEST_F(ProjectJobs, EdlExportsReplaceTheFileOnlyWhenWhole)
{
    std::wstring song = SaveSong(L"edl.tov");
    ASSERT_EQ(NK_S_OK, Cmd_OpenProjectPath(song.c_str()));
    first_ = nullptr;
    tPROJECT* p = g_CurrentProject;
    const std::wstring list = dir_ + L"\\list.txt";
    files_.push_back(list);
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    fixtures::WriteBytes(list, old);
    // An empty project has nothing to write: the old file stays.
    tPROJECT* empty = Project_Create();
    ASSERT_NE(nullptr, empty);
    ASSERT_TRUE(NK_SUCCEEDED(Project_QueueEdlExport(empty, list.c_str(), 0)));
    EXPECT_TRUE(PumpUntil([] { return !IsJobRunning() && g_JobQueue->runQueue.nCount == 0; }));
    Pump(100);
    EXPECT_EQ(old, fixtures::ReadBytes(list));
    Project_Destroy(empty);
    // The song's one event: the file is replaced by the list, and nothing is left beside it.
    ASSERT_TRUE(NK_SUCCEEDED(Project_QueueEdlExport(p, list.c_str(), 0)));
    EXPECT_TRUE(PumpUntil([&] { return fixtures::ReadBytes(list).size() > old.size() && !IsJobRunning(); }));
    Pump(100);
    const std::vector<uint8_t> text = fixtures::ReadBytes(list);
    const std::string s(text.begin(), text.end());
    EXPECT_EQ(0u, s.find("\"ID\";\"Track\";"));
    EXPECT_NE(std::string::npos, s.find("voice.wav"));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((list + L".tmp").c_str()));
    EXPECT_TRUE(NK_FAILED(Project_QueueEdlExport(p, nullptr, 0)));
}

TEST_F(ProjectJobs, SavesWithBackupsKeepThePreviousFileAndAFailureKeepsBoth)
{
    uint32_t savedPref = g_Prefs.projectBackups;
    g_Prefs.projectBackups = 1;
    std::wstring song = SaveSong(L"backed.tov");
    std::wstring bak = song + L".bak", tmp = song + L".tmp", saving = song + L".saving";
    files_.push_back(bak);
    files_.push_back(tmp);
    std::vector<uint8_t> original = fixtures::ReadBytes(song);
    ASSERT_EQ(NK_S_OK, Cmd_OpenProjectPath(song.c_str()));
    first_ = nullptr;
    tPROJECT* p = g_CurrentProject;
    wchar_t chosen[MAX_PATH];
    // First save: the backup holds the file as it was before.
    Project_SetDirtyFlag(p, 1);
    ASSERT_EQ(NK_S_OK, Cmd_SaveProjectAs(p, song.c_str(), chosen));
    EXPECT_EQ(original, fixtures::ReadBytes(bak));
    // Second save with one more track: the backup is the first save, the file the new project.
    std::vector<uint8_t> firstSave = fixtures::ReadBytes(song);
    tTRACK* track = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&track, p, TRACKTYPE_AUDIO, -1, L"Second"));
    Project_SetDirtyFlag(p, 1);
    ASSERT_EQ(NK_S_OK, Cmd_SaveProjectAs(p, song.c_str(), chosen));
    std::vector<uint8_t> secondSave = fixtures::ReadBytes(song);
    EXPECT_EQ(firstSave, fixtures::ReadBytes(bak));
    EXPECT_NE(firstSave, secondSave);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(tmp.c_str()));
    // The saved file opens again with what was saved.
    tPROJECT* reread = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(Project_ReadFile(song.c_str(), &reread, nullptr)));
    ASSERT_EQ(2, reread->pTracks->nCount);
    EXPECT_STREQ(L"Second", static_cast<tTRACK**>(reread->pTracks->pItems)[1]->pszName);
    Project_Destroy(reread, 1);
    // A save whose new file cannot be made keeps the file and the backup as they were.
    ASSERT_TRUE(CreateDirectoryW(saving.c_str(), nullptr));
    Project_SetDirtyFlag(p, 1);
    EXPECT_TRUE(NK_FAILED(Cmd_SaveProjectAs(p, song.c_str(), chosen)));
    RemoveDirectoryW(saving.c_str());
    EXPECT_EQ(secondSave, fixtures::ReadBytes(song));
    EXPECT_EQ(firstSave, fixtures::ReadBytes(bak));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(tmp.c_str()));
    // A new file made whole that cannot take the file's name (another program has the file open:
    // the system does not replace an open file) leaves the file and the backup as they were too.
    {
        HANDLE held = CreateFileW(song.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, held);
        Project_SetDirtyFlag(p, 1);
        EXPECT_TRUE(NK_FAILED(Cmd_SaveProjectAs(p, song.c_str(), chosen)));
        CloseHandle(held);
    }
    EXPECT_EQ(secondSave, fixtures::ReadBytes(song));
    EXPECT_EQ(firstSave, fixtures::ReadBytes(bak));
    for (const std::wstring& left : {tmp, saving, bak + L".old"})
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(left.c_str())) << "left beside: " << left.c_str();
    // With backups off no backup is touched.
    g_Prefs.projectBackups = 0;
    ASSERT_EQ(NK_S_OK, Cmd_SaveProjectAs(p, song.c_str(), chosen));
    EXPECT_EQ(firstSave, fixtures::ReadBytes(bak));
    g_Prefs.projectBackups = savedPref;
    s_Boxes.clear();
}

TEST_F(ProjectJobs, TheFileASaveLetsGoIsDiscardedAfterTheSave)
{
    uint32_t savedPref = g_Prefs.projectBackups;
    std::wstring song = SaveSong(L"rotated.tov");
    std::wstring bak = song + L".bak", older = song + L".bak.old", tmp = song + L".tmp";
    files_.push_back(bak);
    files_.push_back(older);
    files_.push_back(tmp);
    ASSERT_EQ(NK_S_OK, Cmd_OpenProjectPath(song.c_str()));
    first_ = nullptr;
    tPROJECT* p = g_CurrentProject;
    wchar_t chosen[MAX_PATH];
    auto gone = [](const std::wstring& f) { return GetFileAttributesW(f.c_str()) == INVALID_FILE_ATTRIBUTES; };
    // A big backup from before (one is let go on a thread of its own, a few megabytes at a time).
    {
        std::vector<uint8_t> big(20u << 20, 0x5A);
        HANDLE h = CreateFileW(bak.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        DWORD put = 0;
        WriteFile(h, big.data(), static_cast<DWORD>(big.size()), &put, nullptr);
        CloseHandle(h);
    }
    g_Prefs.projectBackups = 1;
    for (int save = 0; save < 3; ++save) {
        std::vector<uint8_t> before = fixtures::ReadBytes(song);
        tTRACK* track = nullptr;
        ASSERT_EQ(NK_S_OK, Track_Create(&track, p, TRACKTYPE_AUDIO, -1, L"More"));
        Project_SetDirtyFlag(p, 1);
        ASSERT_EQ(NK_S_OK, Cmd_SaveProjectAs(p, song.c_str(), chosen));
        EXPECT_EQ(before, fixtures::ReadBytes(bak)) << "save " << save;
        EXPECT_TRUE(gone(tmp));
        // The backup before this one goes after the save.
        EXPECT_TRUE(PumpUntil([&] { return gone(older); }, 20000)) << "save " << save;
    }
    // A save while the backup before it is still held (its discard still cutting it down) parks
    // the next one beside it, and that one goes too.
    const std::wstring beside = older + L"1";
    files_.push_back(beside);
    HANDLE held = CreateFileW(older.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    {
        std::vector<uint8_t> before = fixtures::ReadBytes(song);
        Project_SetDirtyFlag(p, 1);
        ASSERT_EQ(NK_S_OK, Cmd_SaveProjectAs(p, song.c_str(), chosen));
        EXPECT_EQ(before, fixtures::ReadBytes(bak));
        EXPECT_TRUE(gone(tmp));
        EXPECT_TRUE(PumpUntil([&] { return gone(beside); }, 20000));
        EXPECT_FALSE(gone(older)) << "the held one is left to its discard";
    }
    CloseHandle(held);
    DeleteFileW(older.c_str());
    // Without backups the old file goes with the save, and the backup stays as it was.
    g_Prefs.projectBackups = 0;
    std::vector<uint8_t> backup = fixtures::ReadBytes(bak);
    Project_SetDirtyFlag(p, 1);
    ASSERT_EQ(NK_S_OK, Cmd_SaveProjectAs(p, song.c_str(), chosen));
    EXPECT_TRUE(PumpUntil([&] { return gone(tmp); }, 20000));
    EXPECT_EQ(backup, fixtures::ReadBytes(bak));
    EXPECT_TRUE(gone(older));
    g_Prefs.projectBackups = savedPref;
    s_Boxes.clear();
}

TEST_F(ProjectJobs, FilesClosedWhileInactiveOpenAgainOnReactivation)
{
    std::wstring song = SaveSong(L"active.tov");
    ASSERT_EQ(NK_S_OK, Cmd_OpenProjectPath(song.c_str()));
    first_ = nullptr;
    tMEDIA* media = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(MediaPool_Find(&g_CurrentProject->mediaPool, wav_.c_str(), &media)));
    ASSERT_FALSE(media->dwFlags & MEDIAF_OFFLINE);
    uint32_t saved = g_Prefs.closeMediaWhenInactive;
    g_Prefs.closeMediaWhenInactive = 1;
    g_AppFlags |= APPF_INITCOMPLETE | APPF_FOREGROUND;
    SendMessageW(frame_, WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_TRUE(media->dwFlags & MEDIAF_OFFLINE) << "another program may change the file meanwhile";
    SendMessageW(frame_, WM_ACTIVATEAPP, TRUE, 0);
    // The reopening may come back through the queue: wait for it rather than for one round.
    EXPECT_TRUE(PumpUntil([&] { return !(media->dwFlags & MEDIAF_OFFLINE); }));
    EXPECT_TRUE(s_Boxes.empty());
    g_Prefs.closeMediaWhenInactive = saved;
}

TEST_F(ProjectJobs, FilesDraggedFromAnotherProgramOpenThroughTheDropTarget)
{
    std::wstring song = SaveSong(L"dragged.tov");
    IDropTarget* target = FrameDropTarget_Create(g_MainFrame);
    ASSERT_NE(nullptr, target);
    // The frame owns it: counts never let it go.
    EXPECT_EQ(2u, target->AddRef());
    EXPECT_EQ(1u, target->Release());
    EXPECT_EQ(1u, target->Release());
    RECT r;
    GetWindowRect(frame_, &r);
    POINTL at = {r.left + 5, r.top + 5};
    DWORD effect = 0;
    EXPECT_EQ(E_INVALIDARG, target->DragEnter(nullptr, 0, at, &effect));

    // Something nothing here opens shows the no-drop effect and opens nothing.
    std::wstring track = dir_ + L"\\track01.cda";
    files_.push_back(track);
    fixtures::WriteBytes(track, {0, 1, 2, 3});
    CFileData refused({track});
    EXPECT_EQ(S_OK, target->DragEnter(&refused, 0, at, &effect));
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_NONE), effect);
    EXPECT_EQ(S_OK, target->Drop(&refused, 0, at, &effect));
    EXPECT_EQ(first_, g_CurrentProject);
    EXPECT_EQ(1, refused.refs()) << "the drag's data object is let go";

    CFileData data({song});
    EXPECT_EQ(S_OK, target->DragEnter(&data, 0, at, &effect));
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_COPY), effect);
    EXPECT_EQ(S_OK, target->DragOver(0, at, &effect));
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_COPY), effect);
    EXPECT_EQ(S_OK, target->Drop(&data, 0, at, &effect));
    EXPECT_NE(first_, g_CurrentProject);
    first_ = nullptr;
    EXPECT_STREQ(song.c_str(), g_CurrentProject->szPath);
    EXPECT_EQ(1, data.refs());
    EXPECT_TRUE(s_Boxes.empty());
    FrameDropTarget_Destroy(target);
}


// A job that holds the worker until it is cancelled or dropped.
std::atomic<bool> s_Holding{false};

NKRESULT HoldUntilStopped(tBGJOB* job, int phase)
{
    if (phase != 0)
        return NK_S_OK;
    s_Holding = true;
    while (!(job->flags & (JOBF_CANCEL | JOBF_DISPOSED)))
        Sleep(1);
    s_Holding = false;
    return job->flags & JOBF_DISPOSED ? NK_S_FALSE : NK_E_CANCELLED;
}

TEST_F(ProjectJobs, ClosingAsksAboutAnOperationInProgressButNotAboutADisposableOne)
{
    struct {
        const char* what;
        uint32_t flags;
        int confirmed;
        size_t questions;
    } cases[] = {
        {"a disposable job (a peak build) is dropped unasked", JOBF_DISPOSABLE, 1, 0},
        {"any other job is asked about; No keeps it", 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s_Questions.clear();
        s_Answer = IDNO;
        tBGJOB* job = CreateJob(sizeof(tBGJOB));
        ASSERT_NE(nullptr, job);
        job->run = HoldUntilStopped;
        job->flags = c.flags;
        ASSERT_EQ(NK_S_OK, QueueJob(job));
        ASSERT_TRUE(PumpUntil([] { return s_Holding.load(); }));
        EXPECT_EQ(c.confirmed, ConfirmCancelJobs());
        EXPECT_EQ(c.questions, s_Questions.size());
        if (!c.confirmed) {
            EXPECT_TRUE(IsJobRunning()) << "kept";
            CancelRunningJob();
        }
        ASSERT_TRUE(PumpUntil([] { return !IsJobRunning(); }));
        ReleaseHeldJobs(1);
        Pump();
    }
    s_Boxes.clear();
}

} // namespace
