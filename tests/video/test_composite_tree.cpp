// The compositing tree: nesting from the tracks' depths, 3D groups and their owners.
#include "../model/model_fixture.h"

#include "model/keyframe_lanes.h"
#include "model/model_hooks.h"
#include "model/track_compute.h"
#include "video/composite_tree.h"
#include "video/video_engine.h"

#include <string>
#include <vector>

namespace {

// Adds tracks to a model project, has the compositing tree built from their depths and modes, and
// checks its nesting, kinds, groups and visit numbers. Each specification gives one track's type,
// depth and two modes; Build writes them to new tracks and builds root under the project lock.
// Shape then turns a tree back into text made of track positions, which the tests compare.
// TearDown frees root, while the copies and project trees some tests make are freed by those
// tests. The last two tests install model hooks and look at the tree kept by the project, because
// root does not follow later changes.
struct tTRACKSPEC {
    int32_t type;
    int32_t depth;
    int32_t ownMode;
    int32_t parentMode;
};

class CompositeTreeTest : public ModelTest {
protected:
    void TearDown() override
    {
        CompositeTree_FreeNode(&root, nullptr);
        ModelTest::TearDown();
    }

    // Appends to tracks, so a specification's place in the list is the number Shape prints for it.
    // A failed ASSERT here returns only from Build and not from the calling test.
    void Build(std::initializer_list<tTRACKSPEC> specs)
    {
        for (const tTRACKSPEC& s : specs) {
            tTRACK* t = AddTrack(s.type);
            ASSERT_NE(nullptr, t);
            t->nNestingDepth = s.depth;
            // The two modes are written to video tracks only, so the zeros in an audio
            // specification have no effect.
            if (s.type == TRACKTYPE_VIDEO) {
                t->block.video.composite.nMode = s.ownMode;
                t->block.video.parentComposite.nMode = s.parentMode;
            }
            tracks.push_back(t);
        }
        CProjectLock lock(project, 0);
        ASSERT_EQ(NK_S_OK, CompositeTree_BuildForProject(&root, project));
    }

    int32_t Id(size_t i) const { return static_cast<int32_t>(tracks[i]->dwId); }

    // The tree as text: id(children) with groups, e.g. "1(2,3),4".
    std::string Shape(const tCOMPOSITENODE& n) const
    {
        std::string s;
        for (size_t i = 0; i < n.children->size(); ++i) {
            const tCOMPOSITENODE& c = (*n.children)[i];
            if (i)
                s += ",";
            // Prints the track's position in tracks and not its id, so the expected strings count
            // from 0 whatever ids the project gave out. A node whose id matches no track would
            // print no number.
            for (size_t k = 0; k < tracks.size(); ++k)
                if (Id(k) == c.trackId)
                    s += std::to_string(k);
            if (!c.children->empty())
                s += "(" + Shape(c) + ")";
        }
        return s;
    }

    const tCOMPOSITENODE& Child(const tCOMPOSITENODE& n, size_t i) const { return (*n.children)[i]; }

    tCOMPOSITENODE root{};
    std::vector<tTRACK*> tracks;
};

constexpr int32_t V = TRACKTYPE_VIDEO, A = TRACKTYPE_AUDIO;

TEST_F(CompositeTreeTest, DepthsMakeTheNesting)
{
    // A jump in depth opens one level only: with {0, 2, 1} the second track becomes a child of the
    // first, and the third, at depth 1, becomes its sibling, giving "0(1,2)".
    struct {
        std::vector<int32_t> depths;
        const char* shape;
    } cases[] = {
        {{0, 1, 1, 0}, "0(1,2),3"},
        {{0, 2, 1}, "0(1,2)"},
        {{0, 1, 2, 1, 0}, "0(1(2),3),4"},
        {{0, 0, 0}, "0,1,2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        // The previous case's tree and tracks both go before new ones are added; tracks left in
        // the project would show up in the next count and shape.
        CompositeTree_FreeNode(&root, nullptr);
        for (tTRACK* t : tracks)
            Track_Remove(project, t, 1);
        tracks.clear();
        for (int32_t d : c.depths) {
            tTRACK* t = AddTrack(V);
            t->nNestingDepth = d;
            tracks.push_back(t);
        }
        CProjectLock lock(project, 0);
        ASSERT_EQ(NK_S_OK, CompositeTree_BuildForProject(&root, project));
        EXPECT_EQ(c.shape, Shape(root));
        // The count leaves out the root, which stands for no track and so has id -1 and kind 0.
        EXPECT_EQ(static_cast<int32_t>(c.depths.size()), CompositeTree_CountNodes(&root));
        EXPECT_EQ(-1, root.trackId);
        EXPECT_EQ(0u, root.kind);
    }
}

TEST_F(CompositeTreeTest, AudioTracksBetweenVideoTracksDoNotEndALevel)
{
    // The audio track has depth 0 and position 2. It gets no node, hence the gap in "0(1,3),4",
    // and track 3 still joins track 1 under track 0.
    Build({{V, 0, 4, 4}, {V, 1, 4, 4}, {A, 0, 0, 0}, {V, 1, 4, 4}, {V, 0, 4, 4}});
    EXPECT_EQ("0(1,3),4", Shape(root));
    // A node with children carries its parent mode; leaves only their own.
    EXPECT_EQ(CNODEKIND_OWN2D | CNODEKIND_PARENT2D, Child(root, 0).kind);
    EXPECT_EQ(CNODEKIND_OWN2D, Child(Child(root, 0), 0).kind);
}

TEST_F(CompositeTreeTest, ThreeDRunsFormGroupsOwnedByTheirTopTrack)
{
    // Own mode 12 puts a track into a group and 4 leaves it at -1. The two neighbours share group
    // 0, but only the upper one owns it and carries the closing flag.
    Build({{V, 0, 12, 4}, {V, 0, 12, 4}, {V, 0, 4, 4}});
    const tCOMPOSITENODE& a = Child(root, 0);
    const tCOMPOSITENODE& b = Child(root, 1);
    const tCOMPOSITENODE& c = Child(root, 2);
    EXPECT_EQ(0, a.group);
    EXPECT_EQ(0, b.group);
    EXPECT_EQ(-1, c.group);
    EXPECT_TRUE(CompositeNode_IsGroupOwner(&a, 0));
    EXPECT_FALSE(CompositeNode_IsGroupOwner(&b, 0));
    EXPECT_EQ(CNODEF_CLOSESOWN, a.flags);
}

// Groups are numbered from 0 in track order, and a run interrupted by a 2D track does not resume
// its old number.
TEST_F(CompositeTreeTest, A2DTrackBetweenTwo3DTracksSplitsThemIntoTwoGroups)
{
    Build({{V, 0, 12, 4}, {V, 0, 4, 4}, {V, 0, 12, 4}});
    EXPECT_EQ(0, Child(root, 0).group);
    EXPECT_EQ(-1, Child(root, 1).group);
    EXPECT_EQ(1, Child(root, 2).group);
    EXPECT_TRUE(CompositeNode_IsGroupOwner(&Child(root, 2), 1));
}

TEST_F(CompositeTreeTest, A3DParentHoldsItsLeading3DChildAndFirst2DChild)
{
    // Track 0 opens group 0 and track 1 joins it. Track 2 is the first 2D child and is still taken
    // in, while track 3, the second, gets -1.
    Build({{V, 0, 12, 4}, {V, 1, 12, 4}, {V, 1, 4, 4}, {V, 1, 4, 4}});
    const tCOMPOSITENODE& p = Child(root, 0);
    ASSERT_EQ(3u, p.children->size());
    EXPECT_EQ(0, p.group);
    EXPECT_EQ(CNODEF_CLOSESOWN, p.flags);
    // The 3D child follows the parent's own 3D mode: the parent's group.
    EXPECT_EQ(0, Child(p, 0).group);
    EXPECT_EQ(0, Child(p, 1).group);
    EXPECT_EQ(-1, Child(p, 2).group);
}

TEST_F(CompositeTreeTest, A3DParentInA3DParentModeOpensNoGroupOfItsOwn)
{
    // Compared with the test before, the parent here has 12 as its parent mode too. It and both
    // its children stay in group 0 of the track above, and it does not get the closing flag.
    Build({{V, 0, 12, 4}, {V, 0, 12, 12}, {V, 1, 12, 4}, {V, 1, 4, 4}});
    const tCOMPOSITENODE& top = Child(root, 0);
    const tCOMPOSITENODE& p = Child(root, 1);
    EXPECT_EQ(0, top.group);
    EXPECT_EQ(0, p.group);   // continues the run of the top track
    EXPECT_EQ(0u, p.flags & CNODEF_CLOSESOWN);
    EXPECT_EQ(0, Child(p, 0).group);
    EXPECT_EQ(0, Child(p, 1).group);
}

TEST_F(CompositeTreeTest, PostOrderNumbersLowerTracksLowerAndParentsAboveChildren)
{
    // The walk runs from the bottom up: track 3 gets 0, track 2 gets 1, track 1 gets 2, their
    // parent 3 and the root 4, which leaves the counter at 5.
    Build({{V, 0, 4, 4}, {V, 1, 4, 4}, {V, 1, 4, 4}, {V, 0, 4, 4}});
    int32_t counter = 0;
    CompositeTree_VisitPostOrder(&root, nullptr, nullptr, 0, 0, &counter);
    EXPECT_EQ(5, counter);
    const tCOMPOSITENODE& p = Child(root, 0);
    EXPECT_EQ(0, Child(root, 1).visit);
    EXPECT_LT(Child(p, 1).visit, Child(p, 0).visit);
    EXPECT_GT(p.visit, Child(p, 0).visit);
    EXPECT_EQ(4, root.visit);

    // The copy must match in shape and in visit numbers. It is freed here on its own, as TearDown
    // frees only root.
    tCOMPOSITENODE copy{};
    ASSERT_EQ(NK_S_OK, CompositeTree_Clone(&copy, &root));
    EXPECT_EQ(Shape(root), Shape(copy));
    EXPECT_EQ(p.visit, Child(copy, 0).visit);
    CompositeTree_FreeNode(&copy, nullptr);
}

TEST_F(CompositeTreeTest, ChangingTheNestingRebuildsTheProjectTree)
{
    // The model reaches the tree code through these two callbacks, so they must be set before the
    // nesting update that is to rebuild the project's tree.
    tMODELHOOKS hooks{};
    hooks.pfnCompositeTreeFree = CompositeTree_Free;
    hooks.pfnCompositeTreeRebuild = CompositeTree_RebuildProjectTree;
    Model_SetHooks(&hooks);
    Build({{V, 0, 4, 4}, {V, 0, 4, 4}});
    tracks[1]->nNestingDepth = 1;
    Project_UpdateCompositeNesting(project);
    const tCOMPOSITENODE* tree = CompositeTree_GetProjectTree(project);
    ASSERT_NE(nullptr, tree);
    EXPECT_EQ("0(1)", Shape(*tree));
    tracks[1]->nNestingDepth = 0;
    Project_UpdateCompositeNesting(project);
    // The pointer is fetched again after each update, since a rebuild may put another tree in
    // place of the one it showed.
    tree = CompositeTree_GetProjectTree(project);
    ASSERT_NE(nullptr, tree);
    EXPECT_EQ("0,1", Shape(*tree));
    // The hooks are not tied to one project, so they are taken out before the next test. The
    // project's tree is then freed by hand.
    Model_SetHooks(nullptr);
    CompositeTree_Free(&project->pCompositor, nullptr);
}

TEST_F(CompositeTreeTest, ALaneModeChangeGivesTheProjectTreeTheTracksNewKind)
{
    tMODELHOOKS hooks{};
    hooks.pfnCompositeTreeFree = CompositeTree_Free;
    hooks.pfnCompositeTreeRebuild = CompositeTree_RebuildProjectTree;
    Model_SetHooks(&hooks);
    Build({{V, 0, 4, 4}, {V, 0, 4, 4}});
    Project_UpdateCompositeNesting(project);
    ASSERT_NE(nullptr, CompositeTree_GetProjectTree(project));
    EXPECT_FALSE(Child(*CompositeTree_GetProjectTree(project), 1).kind & CNODEKIND_OWN3D);
    // The lane's first mode is 3D Source Alpha, the last Source Alpha.
    ASSERT_EQ(NK_S_OK, Track_SetCompositeMode(tracks[1], 0, 0, 0));
    // No nesting update is called in between: setting the mode must itself bring the project's
    // tree up to date. Track 0 is checked as well, to show that only the changed track turns 3D.
    const tCOMPOSITENODE* tree = CompositeTree_GetProjectTree(project);
    ASSERT_NE(nullptr, tree);
    EXPECT_TRUE(Child(*tree, 1).kind & CNODEKIND_OWN3D);
    EXPECT_FALSE(Child(*tree, 0).kind & CNODEKIND_OWN3D);
    ASSERT_EQ(NK_S_OK, Track_SetCompositeMode(tracks[1], 0, 5, 0));
    tree = CompositeTree_GetProjectTree(project);
    ASSERT_NE(nullptr, tree);
    EXPECT_FALSE(Child(*tree, 1).kind & CNODEKIND_OWN3D);
    Model_SetHooks(nullptr);
    CompositeTree_Free(&project->pCompositor, nullptr);
}

} // namespace
