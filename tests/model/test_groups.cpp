#include "model_fixture.h"

#include "model/event_groups.h"

namespace {

using GroupTest = ModelTest;

TEST_F(GroupTest, RepairGivesTheFirstOfTwoEqualIdsANewOneAndKeepsTheOthersGroups)
{
    tTRACK* t = AddTrack(TRACKTYPE_AUDIO);
    tEVENT* a = AddEvent(t, 0, 10);
    tEVENT* b = AddEvent(t, 20, 10);
    tEVENT* c = AddEvent(t, 40, 10);
    tEVENTGROUP* g = nullptr;
    ASSERT_EQ(NK_S_OK, EventGroup_Create(project, 3, &g, nullptr));
    ASSERT_EQ(NK_S_OK, EventGroup_AddEvent(project, g, b));
    ASSERT_EQ(NK_S_OK, EventGroup_AddEvent(project, g, c));
    // A paste brought a with b's id.
    uint64_t shared = b->nId;
    a->nId = shared;
    a->nGroupCount = 1;
    ASSERT_EQ(NK_S_OK, EventGroup_Repair(project));
    EXPECT_NE(shared, a->nId);
    EXPECT_EQ(2, EventId_GetType(a->nId));
    EXPECT_EQ(shared, b->nId);
    EXPECT_EQ(0, a->nGroupCount);
    EXPECT_EQ(1, b->nGroupCount) << "recomputed";
    EXPECT_EQ(1, c->nGroupCount);
    ASSERT_EQ(1, Project_GetEventGroupCount(project));
}

TEST_F(GroupTest, DanglingIdsGoAndSingleGroupsArePruned)
{
    tTRACK* t = AddTrack(TRACKTYPE_VIDEO);
    tEVENT* a = AddEvent(t, 0, 10);
    tEVENT* b = AddEvent(t, 20, 10);
    EXPECT_EQ(3, EventId_GetType(a->nId));
    tEVENTGROUP* g = nullptr;
    ASSERT_EQ(NK_S_OK, EventGroup_Create(project, 3, &g, nullptr));
    EventGroup_AddEvent(project, g, a);
    EventGroup_AddEvent(project, g, b);
    tEVENTGROUP* h = nullptr;
    ASSERT_EQ(NK_S_OK, EventGroup_Create(project, 3, &h, nullptr));
    EventGroup_AddEvent(project, h, a);
    EXPECT_EQ(NK_E_INVALIDARG, EventGroup_PruneSingles(project, 0, 3));
    EXPECT_EQ(2, Project_GetEventGroupCount(project));
    ASSERT_EQ(NK_S_OK, EventGroup_PruneSingles(project, 0, 2));
    EXPECT_EQ(1, Project_GetEventGroupCount(project));
    EXPECT_EQ(1, a->nGroupCount);

    uint64_t ghost = (3ull << 60) | 999;
    NkList_InsertList(g->pMembers, -1, &ghost, 1);
    ASSERT_EQ(NK_S_OK, EventGroup_Repair(project));
    ASSERT_EQ(1, Project_GetEventGroupCount(project));
    EXPECT_EQ(2, Project_GetEventGroup(project, 0)->pMembers->nCount);

    tNKLIST* selection = NewList({a});
    ASSERT_EQ(NK_S_OK, EventGroup_MarkGroupMates(project, selection));
    EXPECT_TRUE(b->dwFlags & EVF_GROUPMATE);
    EXPECT_TRUE(a->dwFlags & EVF_GROUPMATE);
}

TEST_F(GroupTest, SplittingAGroupedEventKeepsTheGroup)
{
    tTRACK* t = AddTrack(TRACKTYPE_AUDIO);
    tEVENT* a = AddEvent(t, 0, 100);
    tEVENT* b = AddEvent(t, 200, 100);
    tEVENTGROUP* g = nullptr;
    ASSERT_EQ(NK_S_OK, EventGroup_Create(project, 3, &g, nullptr));
    EventGroup_AddEvent(project, g, a);
    EventGroup_AddEvent(project, g, b);
    tEVENT* right = nullptr;
    ASSERT_EQ(NK_S_OK, Event_Split(project, a, 40, 0, 0, &right, nullptr, 0, 0));
    ASSERT_NE(nullptr, right);
    EXPECT_EQ(1, right->nGroupCount);
    EXPECT_EQ(1, a->nGroupCount);
    EXPECT_EQ(3, g->pMembers->nCount);
    int32_t position = 0;
    EXPECT_EQ(g, EventGroup_FindOfEvent(project, &position, right));
}

}  // namespace
