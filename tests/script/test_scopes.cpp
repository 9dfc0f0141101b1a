// Project access scopes: bound to the project current when made, invalid and lock-free when their
// object is gone, releasing exactly the lock they took, and finding their object again after the
// current project changed.
#include <gtest/gtest.h>

#include "include/track.h"
#include "model/app_state.h"
#include "model/event.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/take.h"
#include "model/track.h"
#include "script/scope.h"

namespace {

class ScopeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_UIThreadId = GetCurrentThreadId();
        project = Project_Create();
        ASSERT_NE(nullptr, project);
        g_CurrentProject = project;
        CProjectLock lock(project, 1);
        ASSERT_EQ(NK_S_OK, Track_Create(&track, project, TRACKTYPE_AUDIO, -1, L"A"));
        ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&event, project, track, 0, 10000000));
    }
    void TearDown() override
    {
        g_CurrentProject = nullptr;
        Project_Destroy(project);
    }
    bool Locked() { return Project_IsLocked(project, 1) != 0; }

    tPROJECT* project = nullptr;
    tTRACK* track = nullptr;
    tEVENT* event = nullptr;
};

TEST_F(ScopeTest, AScopeOfAnObjectThatIsGoneTakesNoLock)
{
    CTrackScope missing(track->dwId + 100);
    EXPECT_FALSE(missing.IsValid());
    EXPECT_EQ(NK_E_FAIL, missing.Lock());
    EXPECT_FALSE(Locked());
    EXPECT_EQ(NK_E_FAIL, missing.Unlock());

    CEventScope wrongEvent(track->dwId, event->nId + 1);
    EXPECT_FALSE(wrongEvent.IsValid());
    EXPECT_EQ(NK_E_FAIL, wrongEvent.Lock());
    EXPECT_FALSE(Locked());

    // Without a current project every kind is invalid, the video output bus too.
    g_CurrentProject = nullptr;
    CTrackScope t(track->dwId);
    CEventScope e(track->dwId, event->nId);
    CBusScope videoBus(SCRIPT_VIDEOBUS_ID);
    CMediaScope m(1);
    CBinScope b(1);
    EXPECT_FALSE(t.IsValid() || e.IsValid() || videoBus.IsValid() || m.IsValid() || b.IsValid());
    EXPECT_EQ(NK_E_FAIL, videoBus.Lock());
    g_CurrentProject = project;
}

TEST_F(ScopeTest, ALockedScopeReleasesExactlyWhatItTook)
{
    {
        CEventScope s(track->dwId, event->nId);
        ASSERT_TRUE(s.IsValid());
        EXPECT_TRUE(s.IsType(TRACKTYPE_AUDIO));
        EXPECT_FALSE(s.IsType(TRACKTYPE_VIDEO));
        EXPECT_EQ(NK_S_OK, s.Lock());
        EXPECT_TRUE(Locked());
    }
    EXPECT_FALSE(Locked()) << "leaving the operation releases the lock";
    {
        CTrackScope s(track->dwId);
        EXPECT_EQ(NK_S_OK, s.Lock());
        EXPECT_EQ(NK_S_OK, s.Unlock());
        EXPECT_FALSE(Locked());
        EXPECT_EQ(NK_S_FALSE, s.Unlock()) << "nothing to release";
        Project_Lock(project, 1);   // someone else's lock: the scope must not release it
    }
    EXPECT_TRUE(Locked());
    Project_Unlock(project, 1);
    {
        CScriptScope s(1);
        EXPECT_TRUE(s.locked);
        EXPECT_TRUE(Locked());
        s.Rebind();
        EXPECT_FALSE(Locked()) << "a rebind lets go first";
        EXPECT_EQ(project, s.project);
    }
    EXPECT_FALSE(Locked());
}

TEST_F(ScopeTest, TakesBusesAndRefinding)
{
    // An event without a take list: any index names its active take.
    for (int32_t index : {-1, 0, 3}) {
        CTakeScope s(track->dwId, event->nId, index);
        EXPECT_EQ(event->pActiveTake, s.take) << index;
    }
    // The video output bus has no strip; a strip id of nothing is not found.
    CBusScope videoBus(SCRIPT_VIDEOBUS_ID);
    EXPECT_TRUE(videoBus.IsValid());
    EXPECT_TRUE(videoBus.IsKind(SCRIPTBUS_VIDEO));
    EXPECT_EQ(nullptr, videoBus.strip);
    CBusScope none(12345);
    EXPECT_FALSE(none.IsValid());

    // A scope kept across a change of the current project finds its object in the new one, or not.
    CEventScope kept(track->dwId, event->nId);
    tPROJECT* other = Project_Create();
    g_CurrentProject = other;
    EXPECT_EQ(NK_E_FAIL, kept.Refind(track->dwId, event->nId));
    EXPECT_EQ(nullptr, kept.event);
    EXPECT_EQ(other, kept.project);
    g_CurrentProject = project;
    EXPECT_EQ(NK_S_OK, kept.Refind(track->dwId, event->nId));
    EXPECT_EQ(event, kept.event);
    Project_Destroy(other);
}

} // namespace
