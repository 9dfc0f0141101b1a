#include "model_fixture.h"

#include "include/envelope.h"
#include "model/envelope.h"
#include "model/envelope_set.h"
#include "model/event_groups.h"
#include "model/model_hooks.h"

#include <atomic>
#include <windows.h>

namespace {

constexpr int64_t kSecond = 10000000;

// What the display releases saw: the thread, whether the Trimmer had let go of the project's media
// by then, and whether the event still reached its track.
std::atomic<int> g_Releases{0};
std::atomic<int> g_ReleasesOnCaller{0};
std::atomic<int> g_ReleasesBeforeLetGo{0};
std::atomic<int> g_ReleasesReachingTrack{0};
std::atomic<bool> g_TrimmerLetGo{false};
DWORD g_CallerThread = 0;

void CountRelease(tEVENT* event, tEVENTDISPLAY* display)
{
    ++g_Releases;
    if (GetCurrentThreadId() == g_CallerThread)
        ++g_ReleasesOnCaller;
    if (!g_TrimmerLetGo)
        ++g_ReleasesBeforeLetGo;
    if (event->pTrack)
        ++g_ReleasesReachingTrack;
    display->pfnRelease = nullptr;
}

bool g_Playing = false;

class ProjectTeardownTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        m_savedHooks = *Model_GetHooks();
        tMODELHOOKS hooks = m_savedHooks;
        hooks.pfnTrimmerSuspendMedia = [](tPROJECT*, int mode) {
            if (mode == 0)
                g_TrimmerLetGo = true;
        };
        Model_SetHooks(&hooks);
        m_savedEnvelopeHooks = Envelope_GetHooks();
        tENVELOPEHOOKS envelopeHooks = m_savedEnvelopeHooks;
        envelopeHooks.pfnIsPlayingOrMonitoring = [] { return g_Playing; };
        Envelope_SetHooks(&envelopeHooks);
        g_Releases = g_ReleasesOnCaller = g_ReleasesBeforeLetGo = g_ReleasesReachingTrack = 0;
        g_TrimmerLetGo = false;
        g_Playing = false;
        g_CallerThread = GetCurrentThreadId();
    }
    void TearDown() override
    {
        Project_WaitForDestroys();
        Model_SetHooks(&m_savedHooks);
        Envelope_SetHooks(&m_savedEnvelopeHooks);
        ModelTest::TearDown();
    }

    // Audio events over two tracks, each with a take; every 1000th also named, with an envelope, a
    // second take, a group and a display to release.
    void Fill(int count)
    {
        tTRACK* tracks[2] = {AddTrack(TRACKTYPE_AUDIO), AddTrack(TRACKTYPE_AUDIO)};
        m_second = tracks[1];
        tMEDIA* media = MakeMedia(project, L"C:\\teardown.wav", 1, 3600 * kSecond);
        ASSERT_NE(nullptr, media);
        tEVENTGROUP* group = nullptr;
        ASSERT_EQ(NK_S_OK, EventGroup_Create(project, 0, &group, nullptr));
        for (int i = 0; i < count; ++i) {
            tEVENT* e = AddEventWithTake(tracks[i % 2], media, (i / 2) * kSecond, kSecond / 2);
            ASSERT_NE(nullptr, e);
            if (i % 1000 != 7)
                continue;
            ASSERT_EQ(NK_S_OK, Event_SetName(project, e->pTrack, e, L"marked"));
            tTAKE source{};
            source.nLength = kSecond / 2;
            ASSERT_EQ(NK_S_OK, Event_AddTake(project, e, media, &source, 0, 1, 1));
            tNKENVELOPE_PT points[2] = {};
            points[1].nTime = kSecond / 4;
            points[0].fValue = points[1].fValue = 0.5f;
            CProjectLock lock(project, 1);
            ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(Event_EditEnvelopes(e), e->nStart, e->nLength, 0, 2, 1,
                                                          ENVKIND_EVENTVOLUME, 2, points));
            ASSERT_EQ(NK_S_OK, EventGroup_AddEvent(project, group, e));
            e->pDisplay->pfnRelease = CountRelease;
            ++m_displays;
        }
    }

    int m_displays = 0;
    tTRACK* m_second = nullptr;

private:
    tMODELHOOKS m_savedHooks{};
    tENVELOPEHOOKS m_savedEnvelopeHooks{};
};

// A large project's events go after the project itself, on another thread, once the Trimmer (the
// last holder told) let go; none of them reaches its track any more, and with the events some
// edits deleted one at a time before, every record is freed exactly once.
TEST_F(ProjectTeardownTest, ALargeProjectsEventsAreFreedOffTheCallerAfterItsHoldersLetGo)
{
    const int count = 20000;
    Fill(count);
    // Single deletions through the normal path first, one of them with a display.
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(NK_S_OK, Track_DeleteEvent(project, Track_GetEvent(m_second, i == 0 ? 3 : 0), 1));
    ASSERT_EQ(1, g_Releases.load());
    g_Releases = g_ReleasesOnCaller = g_ReleasesBeforeLetGo = g_ReleasesReachingTrack = 0;
    ASSERT_GT(Mem_GetLiveCount(), count);
    LONG asideBefore = Project_GetEventsFreedAside();

    Project_Destroy(project);
    project = nullptr;
    Project_WaitForDestroys();

    EXPECT_EQ(count - 50, Project_GetEventsFreedAside() - asideBefore);
    EXPECT_EQ(m_displays - 1, g_Releases.load());
    EXPECT_EQ(0, g_ReleasesOnCaller.load());
    EXPECT_EQ(0, g_ReleasesBeforeLetGo.load());
    EXPECT_EQ(0, g_ReleasesReachingTrack.load());
    // (TearDown checks that the live count is back where it started: nothing leaked, and a
    // record freed twice would take it below.)
}

// A small project, or one whose envelopes the engine may still read, goes whole on the caller.
TEST_F(ProjectTeardownTest, SmallProjectsAndOnesTheEngineMayReadGoAtOnce)
{
    struct tCASE {
        int events;
        bool playing;
    };
    const tCASE cases[] = {{2000, false}, {20000, true}};
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.events);
        if (!project)
            project = Project_Create();
        ASSERT_NE(nullptr, project);
        m_displays = 0;
        g_Releases = g_ReleasesOnCaller = 0;
        g_TrimmerLetGo = false;
        Fill(c.events);
        g_Playing = c.playing;
        LONG asideBefore = Project_GetEventsFreedAside();
        Project_Destroy(project);
        project = nullptr;
        g_Playing = false;
        // (Envelopes the engine might have read were parked.)
        Envelope_FreeParked();
        // Everything went before Project_Destroy returned.
        EXPECT_EQ(m_displays, g_Releases.load());
        EXPECT_EQ(m_displays, g_ReleasesOnCaller.load());
        Project_WaitForDestroys();
        EXPECT_EQ(asideBefore, Project_GetEventsFreedAside());
    }
}

} // namespace
