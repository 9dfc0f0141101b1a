/*
 * Checks the upkeep of event groups, whose member lists hold event ids and not pointers, so an id
 * may be shared by two events or belong to none. Two tests set up such damage by hand. A
 * randomised one fills two projects from the same seed, repairs one with EventGroup_Repair and the
 * other with a slow model built on lookups by id, and compares the two as text. The last test
 * splits a grouped event and expects both halves in the group.
 */
#include "model_fixture.h"

#include "model/event_groups.h"

#include <random>
#include <string>
#include <vector>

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
    // Two events now have one id, which the group lists once. The earlier event on the track, a,
    // gets the new id, so the listed one goes on meaning b.
    a->nId = shared;
    // A stale count: no group will list a under its new id, so the repair has to bring this down
    // to 0.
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
    // A range that reaches past the two groups is refused as a whole, and both are still there
    // afterwards.
    EXPECT_EQ(NK_E_INVALIDARG, EventGroup_PruneSingles(project, 0, 3));
    EXPECT_EQ(2, Project_GetEventGroupCount(project));
    // Only h has a single member, so it goes, and a is left with its one membership in g.
    ASSERT_EQ(NK_S_OK, EventGroup_PruneSingles(project, 0, 2));
    EXPECT_EQ(1, Project_GetEventGroupCount(project));
    EXPECT_EQ(1, a->nGroupCount);

    // The top four bits hold the event type, 3 for video as with a and b, but no event has the
    // number 999. It goes straight into the list, and the repair must take it out again while g
    // keeps its two real members.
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

// The repair as a search by id for every event would do it: the statement of what it does.
void RepairBySearch(tPROJECT* project)
{
    auto** tracks = static_cast<tTRACK**>(project->pTracks->pItems);
    const int32_t trackCount = project->pTracks->nCount;
    auto members = [](tEVENTGROUP* g) { return static_cast<uint64_t*>(g->pMembers->pItems); };
    for (int32_t i = 0; i < trackCount; ++i)
        for (int32_t k = 0; k < tracks[i]->pEvents->nCount; ++k) {
            tEVENT* e = static_cast<tEVENT**>(tracks[i]->pEvents->pItems)[k];
            // Repeats until the id is unique, since a newly drawn id may itself be in use:
            // MakeTangle gives some events numbers just past the counter.
            for (;;) {
                uint64_t id = e->nId;
                // With its own id blanked, the event cannot be found by the search, so a hit is
                // another event. The id is put back before anything else reads it.
                e->nId = 0;
                tEVENT* other = EventGroup_FindEventById(project, nullptr, id);
                e->nId = id;
                if (!other)
                    break;
                // A group that lists the id twice loses the first entry, as one of its two owners
                // is about to change id. A group that lists it once keeps it for the other event.
                // The new id joins no group.
                for (int32_t g = 0; g < Project_GetEventGroupCount(project); ++g) {
                    tEVENTGROUP* group = Project_GetEventGroup(project, g);
                    int32_t first = -1, seen = 0;
                    for (int32_t m = 0; m < group->pMembers->nCount; ++m)
                        if (members(group)[m] == id && seen++ == 0)
                            first = m;
                    if (seen >= 2)
                        NkList_DeleteList(group->pMembers, first, 1, 0);
                }
                e->nId = Project_NewEventId(project, e->nType);
            }
        }
    // Counts wait until every id is settled, and come before the pruning, which lowers the count
    // of a pruned group's member itself.
    for (int32_t i = 0; i < trackCount; ++i)
        for (int32_t k = 0; k < tracks[i]->pEvents->nCount; ++k) {
            tEVENT* e = static_cast<tEVENT**>(tracks[i]->pEvents->pItems)[k];
            e->nGroupCount = EventGroup_CountMemberships(project, e);
        }
    for (int32_t g = 0; g < Project_GetEventGroupCount(project); ++g) {
        tEVENTGROUP* group = Project_GetEventGroup(project, g);
        // Runs backwards so that a deletion does not shift entries still to be visited.
        for (int32_t m = group->pMembers->nCount - 1; m >= 0; --m)
            if (!EventGroup_FindEventById(project, nullptr, members(group)[m]))
                NkList_DeleteList(group->pMembers, m, 1, 0);
    }
    EventGroup_PruneSingles(project, 0, Project_GetEventGroupCount(project));
}

// Ids, counts and groups, in order.
std::string Describe(tPROJECT* project)
{
    std::string out;
    for (int32_t i = 0; i < project->pTracks->nCount; ++i) {
        tTRACK* t = static_cast<tTRACK**>(project->pTracks->pItems)[i];
        for (int32_t k = 0; k < t->pEvents->nCount; ++k) {
            tEVENT* e = static_cast<tEVENT**>(t->pEvents->pItems)[k];
            out += std::to_string(e->nId) + ":" + std::to_string(e->nGroupCount) + " ";
        }
        out += "| ";
    }
    for (int32_t g = 0; g < Project_GetEventGroupCount(project); ++g) {
        tEVENTGROUP* group = Project_GetEventGroup(project, g);
        out += "[";
        for (int32_t m = 0; m < group->pMembers->nCount; ++m)
            out += std::to_string(static_cast<uint64_t*>(group->pMembers->pItems)[m]) + " ";
        out += "]";
    }
    // With the counter in the text, two repairs match only if they also leave the numbering at the
    // same place.
    return out + " next " + std::to_string(project->nEventIdCounter);
}

// Audio and video tracks whose events share ids now and then (also ids of the other type, ids
// past the counter and far out), in groups that list some ids twice and some no event has.
void MakeTangle(tPROJECT* project, uint32_t seed, bool sparse)
{
    // Equal seeds give equal draws, which is how two projects come out the same. An added or
    // reordered draw changes every tangle after it, but equally in both.
    std::mt19937 random(seed);
    std::vector<tEVENT*> all;
    ASSERT_EQ(NK_S_OK, Project_CreateEventGroups(project));
    uint64_t number = 0;
    for (int t = 0; t < 4; ++t) {
        tTRACK* track = nullptr;
        ASSERT_EQ(NK_S_OK, Track_Create(&track, project, t % 2 ? TRACKTYPE_VIDEO : TRACKTYPE_AUDIO, -1, nullptr));
        for (int k = 0; k < 30; ++k) {
            tEVENT* e = nullptr;
            ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&e, project, track, k * 100, 50));
            // Keeps the type bits and numbers the events 1 to 120 in order of creation, whatever
            // ids the project handed out before. The counter is then set to 120 to match.
            e->nId = (e->nId & (0xFull << 60)) | ++number;
            all.push_back(e);
        }
    }
    project->nEventIdCounter = number;
    for (tEVENT* e : all) {
        // Rolls 0 to 2 copy an id, possibly the event's own or one already changed. Roll 3 flips
        // the lowest type bit, turning 2 into 3 or back. Roll 4 takes a number from 121 to 123,
        // which a newly drawn id may run into. Roll 5 counts only in sparse tangles and picks one
        // of two numbers far beyond the counter.
        uint32_t roll = random() % 20;
        if (roll < 3)
            e->nId = all[random() % all.size()]->nId;                       // another event's id
        else if (roll == 3)
            e->nId = all[random() % all.size()]->nId ^ (1ull << 60);        // the same number, other type
        else if (roll == 4)
            e->nId = (e->nId & (0xFull << 60)) | (project->nEventIdCounter + 1 + random() % 3);
        else if (sparse && roll == 5)
            e->nId = (e->nId & (0xFull << 60)) | (0x0123456789ABull + random() % 2);
        // An arbitrary count from 0 to 2, so a right one afterwards has to come from the repair.
        e->nGroupCount = static_cast<int32_t>(random() % 3);
    }
    for (int g = 0; g < 6; ++g) {
        tEVENTGROUP* group = nullptr;
        ASSERT_EQ(NK_S_OK, EventGroup_Create(project, 3, &group, nullptr));
        // The bound is drawn again before each pass. The first pass always runs and the fifth is
        // the last possible, so a group gets one to five members.
        for (int m = 0; m < 1 + static_cast<int>(random() % 5); ++m) {
            // About one member in seven is an id of audio type that no event has; the others may
            // repeat within a group.
            uint64_t id = random() % 7 == 0 ? (2ull << 60) | 987654 : all[random() % all.size()]->nId;
            NkList_InsertList(group->pMembers, -1, &id, 1);
        }
    }
}

TEST_F(GroupTest, RepairDoesWhatASearchForEachEventWould)
{
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        const bool sparse = seed % 4 == 0;
        tPROJECT* expected = Project_Create();
        ASSERT_NE(nullptr, expected);
        MakeTangle(expected, seed, sparse);
        MakeTangle(project, seed, sparse);
        // The starting points must agree first, or a difference after the repairs would say
        // nothing about them.
        ASSERT_EQ(Describe(expected), Describe(project));
        RepairBySearch(expected);
        ASSERT_EQ(NK_S_OK, EventGroup_Repair(project));
        EXPECT_EQ(Describe(expected), Describe(project)) << "seed " << seed;
        Project_Destroy(expected);
        // The next tangle starts from an empty project again.
        while (project->pTracks->nCount)
            Track_Remove(project, static_cast<tTRACK**>(project->pTracks->pItems)[0], 1);
        // Taking a track off the project does not destroy it, so the removed ones are cleared
        // here. The id counter needs no reset, as MakeTangle sets it.
        Project_DestroyRemovedTracks(project);
        EventGroup_DestroyAll(project);
    }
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
    // The right half joins as a third member beside a and b, and each half counts one membership.
    EXPECT_EQ(3, g->pMembers->nCount);
    int32_t position = 0;
    EXPECT_EQ(g, EventGroup_FindOfEvent(project, &position, right));
}

}  // namespace
