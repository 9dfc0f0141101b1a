// The current project: its change word and the refresh it asks for, over the model's own records.
#include "model/model_fixture.h"

#include "shell/current_project.h"

namespace {

using ProjectTest = ModelTest;

// Making a project current points its changes at the application's project word and asks every
// window for a full refresh; the project it replaces gets its own word back.
TEST_F(ProjectTest, MakingAProjectCurrentRefreshesEverything)
{
    tPROJECT* other = Project_Create();
    ASSERT_NE(nullptr, other);
    tPROJECT* before = g_CurrentProject;
    App_SetCurrentProject(project);
    project->nOwnChanges = 0x10;
    g_PendingChanges = 0;
    g_ProjectChanges = 0;
    other->nOwnChanges = 0x55;
    EXPECT_EQ(project, App_SetCurrentProject(other));
    EXPECT_EQ(static_cast<LONG>(0xFFFFFFFF), g_PendingChanges);
    EXPECT_EQ(static_cast<LONG>(0xFFFFFFFF), g_ProjectChanges);
    EXPECT_EQ(&g_ProjectChanges, other->pChangeWord);
    EXPECT_EQ(0, other->nOwnChanges);
    EXPECT_EQ(&project->nOwnChanges, project->pChangeWord);
    EXPECT_TRUE(Project_GetVideoRulerTrack(other)->dwFlags & TRKF_CONTENTCHANGED);
    // Changes of the replaced project stay with it.
    Project_OrChanges(project, PRJCHG_LENGTH);
    EXPECT_EQ(static_cast<LONG>(0x10 | PRJCHG_LENGTH), project->nOwnChanges);
    App_SetCurrentProject(before);
    Project_Destroy(other);
}

} // namespace
