// Runs of several steps as a job: the steps on the job thread (which owns the project meanwhile),
// the hand-offs to the user-interface thread that stop or suspend the transport and pause the
// previews, cancel, progress text, and the end of the run.
#include "undo_harness.h"

#include "include/jobs.h"
#include "model/app_state.h"
#include "model/model_hooks.h"
#include "model/project_lock.h"
#include "model/track_fx.h"
#include "nkplugin.h"

#include <cstdlib>
#include <string>
#include <thread>

using namespace undotest;

namespace {

const int64_t kSecond = 10000000;

// A stand-in for the shell's queue: the job is kept and run by Drive, phase 0 on a thread of its
// own, a hand-off and the end on the test's thread, as the frame does.
struct tFAKEJOBS {
    tBGJOB* queued = nullptr;
    int freezes = 0, thaws = 0;
    int cancelAfter = 0;          // cancel requested after this many steps (0: never)
    int cancelAsks = 0;
    std::vector<int> progress;
    std::vector<std::wstring> texts;
    DWORD stepThread = 0;         // the thread that paused the video cache
    DWORD ownerDuringSteps = 0;
} g_jobs;

struct tFAKEENGINES {
    bool open = false, recording = false, previews = false;
    int stops = 0, suspends = 0, resumes = 0, pauses = 0, unpauses = 0;
} g_engines;

tBGJOB* FakeCreate(uint32_t size)
{
    auto* job = static_cast<tBGJOB*>(calloc(1, size));
    job->size = size;
    job->state = JOBSTATE_RUNNABLE;
    return job;
}

NKRESULT FakeQueue(tBGJOB* job)
{
    g_jobs.queued = job;
    return NK_S_OK;
}

void FakeFree(tBGJOB* job)
{
    free(job);
}

void FakeProgress(tBGJOB* job, int percent)
{
    g_jobs.progress.push_back(percent);
    wchar_t text[200];
    job->text(job, text, 200);
    g_jobs.texts.push_back(text);
}

bool FakeCancelled(const tBGJOB*)
{
    return g_jobs.cancelAfter && ++g_jobs.cancelAsks >= g_jobs.cancelAfter;
}

// Runs the queued job to its end; the result the job system would show.
NKRESULT Drive()
{
    tBGJOB* job = g_jobs.queued;
    g_jobs.queued = nullptr;
    if (!job)
        return NK_E_POINTER;
    NKRESULT shown;
    for (;;) {
        NKRESULT r = NK_S_OK;
        std::thread worker([&] { r = job->run(job, 0); });
        worker.join();
        job->result = r;
        if (r == NK_S_NEXTSTEP) {
            job->result = job->run(job, 1);
            if (NK_SUCCEEDED(job->result))
                continue;
            shown = job->result;
            break;
        }
        shown = job->run(job, 1);
        break;
    }
    free(job);
    return shown;
}

class UndoJobTest : public UndoTest {
protected:
    void SetUp() override
    {
        UndoTest::SetUp();
        g_jobs = tFAKEJOBS{};
        g_engines = tFAKEENGINES{};
        tUNDOSERVICES sv = {};
        sv.pfnCreateJob = FakeCreate;
        sv.pfnQueueJob = FakeQueue;
        sv.pfnFreeJob = FakeFree;
        sv.pfnSetJobProgress = FakeProgress;
        sv.pfnIsJobCancelled = FakeCancelled;
        sv.pfnFreezeView = [](tPROJECT*, int freeze) { ++(freeze ? g_jobs.freezes : g_jobs.thaws); };
        UndoBuffer_SetServices(&sv);
        tUNDOENGINEHOOKS e = {};
        e.pfnIsRecording = [] { return g_engines.recording; };
        e.pfnIsTransportOpen = [] { return g_engines.open; };
        e.pfnStopTransport = []() -> NKRESULT {
            ++g_engines.stops;
            g_engines.recording = false;
            return NK_S_OK;
        };
        e.pfnSuspendTransport = []() -> NKRESULT {
            ++g_engines.suspends;
            return NK_S_OK;
        };
        e.pfnResumeTransport = []() -> NKRESULT {
            ++g_engines.resumes;
            return NK_S_OK;
        };
        e.pfnPausePreviews = []() -> NKRESULT {
            ++g_engines.pauses;
            return NK_S_OK;
        };
        e.pfnResumePreviews = [] { ++g_engines.unpauses; };
        UndoBuffer_SetEngineHooks(&e);
        tMODELHOOKS m = {};
        m.pfnVideoCachePause = [] {
            g_jobs.stepThread = GetCurrentThreadId();
            g_jobs.ownerDuringSteps = Project_GetOwnerThread(g_CurrentProject);
        };
        Model_SetHooks(&m);
    }
    void TearDown() override
    {
        Model_SetHooks(nullptr);
        UndoBuffer_SetEngineHooks(nullptr);
        UndoBuffer_SetServices(nullptr);
        g_CurrentProject = nullptr;
        UndoTest::TearDown();
    }

    // Five moves of events, each its own step; the saves before each.
    std::vector<std::vector<uint8_t>> FiveMoves(tPROJECT* p)
    {
        std::vector<std::vector<uint8_t>> states = {SavedImage(p, m_save)};
        for (int i = 0; i < 5; ++i) {
            Commit(p, EDITKIND_MOVEEVENT, [i](tPROJECT* p) {
                tEVENT* e = Track_GetEvent(TrackOf(p, 0), i % 4);
                EditTx_SaveEvent(p, e, UNDOSAVE_EVENT, 0);
                Event_SetStart(p, e, (20 + i) * kSecond, nullptr, 0);
            });
            states.push_back(SavedImage(p, m_save));
        }
        return states;
    }
};

uint32_t Count(tUNDOSTACK* s)
{
    return UndoStack_GetRecordCount(s);
}

} // namespace

TEST_F(UndoJobTest, UndoAllRunsOnTheJobThreadAndRedoBringsItBack)
{
    tPROJECT* p = NewProject();
    g_CurrentProject = p;
    auto states = FiveMoves(p);
    tUNDOBUFFER* u = Project_GetUndoManager(p);

    ASSERT_EQ(NK_S_OK, UndoHistory_OnCommand(UNDOCMD_UNDOALL, 0));
    ASSERT_NE(nullptr, g_jobs.queued) << "five steps are a job";
    EXPECT_TRUE(g_jobs.queued->flags & JOBF_MODAL);
    EXPECT_TRUE(g_AppFlags & UNDOAPP_MANYSTEP) << "set while the job waits and runs";
    EXPECT_EQ(1, g_jobs.freezes);
    EXPECT_EQ(5u, Count(UndoBuffer_GetUndoStack(u))) << "nothing ran yet";

    ASSERT_EQ(NK_S_OK, Drive());
    EXPECT_EQ(states[0], SavedImage(p, m_save));
    EXPECT_EQ(0u, Count(UndoBuffer_GetUndoStack(u)));
    EXPECT_EQ(5u, Count(UndoBuffer_GetRedoStack(u)));
    EXPECT_FALSE(g_AppFlags & UNDOAPP_MANYSTEP);
    EXPECT_EQ(1, g_jobs.thaws);
    EXPECT_NE(0u, g_jobs.stepThread);
    EXPECT_NE(GetCurrentThreadId(), g_jobs.stepThread) << "the steps ran on the job thread";
    EXPECT_EQ(g_jobs.stepThread, g_jobs.ownerDuringSteps) << "which owned the project meanwhile";
    EXPECT_EQ(GetCurrentThreadId(), Project_GetOwnerThread(p)) << "and gave it back";
    EXPECT_EQ((std::vector<int>{20, 40, 60, 80, 100}), g_jobs.progress);
    ASSERT_EQ(5u, g_jobs.texts.size());
    EXPECT_EQ(L"Undoing Move Event (1 of 5)", g_jobs.texts[0]);
    EXPECT_EQ(L"Undoing Move Event (5 of 5)", g_jobs.texts[4]);

    // Three steps back again through the drop-down's path.
    ASSERT_EQ(NK_S_OK, UndoHistory_RunSteps(UNDOCMD_REDO, 3));
    ASSERT_EQ(NK_S_OK, Drive());
    EXPECT_EQ(states[3], SavedImage(p, m_save));
    EXPECT_EQ(L"Redoing Move Event (3 of 3)", g_jobs.texts.back());
    // A single step runs at once, without a job.
    ASSERT_EQ(NK_S_OK, UndoHistory_OnCommand(UNDOCMD_REDO, 0));
    EXPECT_EQ(nullptr, g_jobs.queued);
    EXPECT_EQ(states[4], SavedImage(p, m_save));
    Project_Destroy(p);
}

TEST_F(UndoJobTest, CancelStopsAfterTheCurrentStep)
{
    tPROJECT* p = NewProject();
    g_CurrentProject = p;
    auto states = FiveMoves(p);
    tUNDOBUFFER* u = Project_GetUndoManager(p);
    g_jobs.cancelAfter = 2;
    ASSERT_EQ(NK_S_OK, UndoHistory_OnCommand(UNDOCMD_UNDOALL, 0));
    EXPECT_EQ(NK_E_CANCELLED, Drive());
    EXPECT_EQ(3u, Count(UndoBuffer_GetUndoStack(u)));
    EXPECT_EQ(2u, Count(UndoBuffer_GetRedoStack(u)));
    EXPECT_EQ(states[3], SavedImage(p, m_save));
    EXPECT_EQ(NK_S_OK, UndoBuffer_GetLastFailure(u)) << "a cancel is no failure: the history stays";
    EXPECT_FALSE(g_AppFlags & UNDOAPP_MANYSTEP);
    Project_Destroy(p);
}

TEST_F(UndoJobTest, StepsHandTheEnginesToTheUserInterfaceThreadFirst)
{
    tPROJECT* p = NewProject();
    g_CurrentProject = p;
    tUNDOBUFFER* u = Project_GetUndoManager(p);
    const std::vector<uint8_t> start = SavedImage(p, m_save);
    // A recording, an effect chain change (the transport must be quiet) and a new track (the
    // previews must pause).
    Commit(p, EDITKIND_RECORD, [](tPROJECT* p) {
        tEVENT* e = nullptr;
        ASSERT_EQ(NK_S_OK, Event_Create(&e, p, TrackOf(p, 1), TRACKTYPE_AUDIO, 9 * kSecond, L"Take", kSecond));
        EditTx_SaveEvent(p, e, UNDOSAVE_EVENTINSERTED, 0);
    });
    Commit(p, EDITKIND_TRACKFXCHAIN, [](tPROJECT* p) {
        (void)EditTx_SaveTrack(p, TrackOf(p, 0), UNDOSAVE_TRACKFXLIST, 0);
        ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(TrackOf(p, 0), CLSID_NkGainPlugIn));
    });
    Commit(p, EDITKIND_ADDTRACK, [](tPROJECT* p) {
        tTRACK* t = nullptr;
        ASSERT_EQ(NK_S_OK, Track_Create(&t, p, TRACKTYPE_AUDIO, 1, L"New"));
        (void)EditTx_SaveTrack(p, t, UNDOSAVE_TRACKINSERTED, 0);
    });

    g_engines.open = true;
    g_engines.recording = true;
    ASSERT_EQ(NK_S_OK, UndoHistory_OnCommand(UNDOCMD_UNDOALL, 0));
    ASSERT_EQ(NK_S_OK, Drive());
    EXPECT_EQ(start, SavedImage(p, m_save));
    EXPECT_EQ(0u, Count(UndoBuffer_GetUndoStack(u)));
    EXPECT_EQ(1, g_engines.suspends) << "the transport is suspended once for the run";
    EXPECT_EQ(1, g_engines.resumes) << "and resumed at its end";
    EXPECT_EQ(1, g_engines.stops) << "undoing a recording while recording stops it first";
    // The new track is undone first, before anything suspended the transport: the previews pause.
    EXPECT_EQ(1, g_engines.pauses);
    EXPECT_EQ(1, g_engines.unpauses);

    // Redone on this thread (the run the frame's single steps take): the transport, suspended for
    // the chain, keeps the previews from pausing for the track that comes after it.
    g_engines = tFAKEENGINES{};
    g_engines.open = true;
    ASSERT_EQ(NK_S_OK, Redo(p, 3));
    EXPECT_EQ(1, g_engines.suspends);
    EXPECT_EQ(1, g_engines.resumes);
    EXPECT_EQ(0, g_engines.pauses);
    EXPECT_EQ(0, g_engines.stops) << "nothing records now";
    Project_Destroy(p);
}
